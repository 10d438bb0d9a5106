/*
 * Runs the commands of a pipeline one after the other, each to its end before the next starts.
 * runPipeline first prepares them all, so an unknown command or a missing input file stops the
 * line before anything has run. It then opens each stage's redirections, runs it as a built-in or
 * a child program, and passes its output on through a temporary file that is rewound between
 * stages. The helpers raise a posix::Refusal to report trouble, which runPipeline turns into a
 * message and status 1.
 */
#include "interpreter/pipeline.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "interpreter/drive_paths.h"
#include "interpreter/messages.h"
#include "interpreter/program_lookup.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/spawn.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"

namespace rotela::interpreter {
namespace {

/// A command that has been looked up, with its redirections resolved.
struct PreparedCommand {
  // Points into the pipeline given to runPipeline, which must outlive this.
  const Command* command = nullptr;
  std::optional<std::string> program{};  ///< the host path, for a command that is no built-in
  std::optional<dos::HostName> input{};
  std::optional<dos::HostName> output{};
};

PreparedCommand prepare(const Command& command, const dos::DosDrives& drives,
                        const std::vector<std::string>& folders) {
  PreparedCommand prepared{&command};
  // The output is checked before the input and the name, so for a command with several faults the
  // message is about the output.
  if (command.output) {
    try {
      prepared.output = resolveInDrive(drives, command.output->file);
    } catch (const dos::Failure&) {
      throw posix::Refusal("File creation error");
    }
    if (prepared.output->is_directory) throw posix::Refusal("File creation error");
  }
  if (command.input) {
    const dos::Text missing = "File not found - " + dos::upperCase(*command.input);
    try {
      prepared.input = resolveInDrive(drives, *command.input);
    } catch (const dos::Failure&) {
      throw posix::Refusal(missing);
    }
    if (!prepared.input->exists || prepared.input->is_directory) throw posix::Refusal(missing);
  }
  if (!command.builtin) {
    prepared.program = findProgram(command.name, folders, drives);
    if (!prepared.program) throw posix::Refusal("Bad command or file name");
  }
  return prepared;
}

// The refusal of a host call, shown on standard error with the debug setting.
posix::Refusal refusal(const posix::SystemError& error, const dos::Text& message) {
  posix::showFailure(error, dos::cp437ToUtf8(message));
  return posix::Refusal(message);
}

posix::UsedDescriptor openNull(int flags) {
  try {
    return posix::UsedDescriptor(posix::openFile(AT_FDCWD, "/dev/null", flags));
  } catch (const posix::SystemError& error) {
    throw refusal(error, dosMessage(dos::errorFromErrno(error.errorNumber())));
  }
}

posix::UsedDescriptor openInput(const dos::HostName& host, int console_fd) {
  switch (host.kind) {
    case dos::HostName::Kind::null_device: return openNull(O_RDONLY);
    // Borrowed because the descriptor is the caller's and later stages may still need it.
    case dos::HostName::Kind::console: return posix::UsedDescriptor::borrowed(console_fd);
    case dos::HostName::Kind::file: break;
  }
  try {
    return posix::UsedDescriptor(dos::openExisting(host, O_RDONLY));
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(dosMessage(failure.code()));
  }
}

posix::UsedDescriptor openOutput(const dos::HostName& host, bool append, int console_fd) {
  switch (host.kind) {
    case dos::HostName::Kind::null_device: return openNull(O_WRONLY);
    case dos::HostName::Kind::console: return posix::UsedDescriptor::borrowed(console_fd);
    case dos::HostName::Kind::file: break;
  }
  try {
    return posix::UsedDescriptor(dos::openForWriting(host, append));
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(failure.code() == dos::ErrorCode::path_file_access_error
                             ? "Access denied"
                             : "File creation error");
  }
}

// A file with no name, outside the drives, that carries one command's output
// to the next. Where the host has unnamed files it never has a name, so that
// a kill cannot leave it behind.
posix::UsedDescriptor pipeFile() {
  constexpr std::string_view kRefused = "Intermediate file error during pipe";
  std::string folder;
  try {
    folder = std::filesystem::temp_directory_path().string();
  } catch (const std::filesystem::filesystem_error&) {
    throw posix::Refusal(dos::Text(kRefused));
  }
  try {
    return posix::UsedDescriptor(posix::unnamedTemporaryFile(folder, "rotela-pipe-"));
  } catch (const posix::SystemError& error) {
    throw refusal(error, dos::Text(kRefused));
  }
}

// The program's exit status; 1 when a signal ended it or its end could not be
// seen, as nothing says that it succeeded.
int runProgram(const std::string& path, std::string_view tail, StageIo io) {
  // The first argument is the program's own path, as programs expect; the rest go from code page
  // 437 to UTF-8.
  std::vector<std::string> arguments{path};
  for (const dos::Text& argument : programArguments(tail))
    arguments.push_back(dos::cp437ToUtf8(argument));
  try {
    posix::ChildProgram program;
    program.path = path;
    program.arguments = std::move(arguments);
    program.io = {io.input_fd, io.output_fd};
    const posix::ChildEnd end = posix::runChild(program);
    return end.exited ? end.exit_status : 1;
  } catch (const posix::StartError& error) {
    // The lookup found the program but it could not be started; the message is the one prepare
    // gives for an unknown name.
    throw refusal(error, "Bad command or file name");
  } catch (const posix::WaitError& error) {
    posix::showFailure(error, "exit status 1");
    return 1;
  }
}

}  // namespace

int runPipeline(const std::vector<Command>& pipeline, dos::FileSystem& files, StageIo io) {
  const dos::DosDrives& drives = files.drives();
  const std::vector<std::string> folders = programFolders(std::getenv("PATH"));
  std::vector<PreparedCommand> prepared;
  for (const Command& command : pipeline) {
    try {
      prepared.push_back(prepare(command, drives, folders));
    } catch (const posix::Refusal& error) {
      // A command sent to NUL stays silent: "NOSUCH >NUL" shows nothing and still returns 1.
      const bool discarded = command.output && dos::deviceName(lastName(command.output->file)) ==
                                                   dos::HostName::Kind::null_device;
      if (!discarded) writeLine(io.output_fd, error.message());
      return 1;
    }
  }

  int status = 0;
  posix::UsedDescriptor piped;  // the previous command's output, read back from the start
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const PreparedCommand& stage = prepared[i];
    const bool last = i + 1 == prepared.size();
    // Declared inside the loop so that a stage's redirections go out of scope before the next
    // stage starts.
    posix::UsedDescriptor input;
    posix::UsedDescriptor output;
    posix::UsedDescriptor next_pipe;
    try {
      // The input comes first, so if it cannot be opened the output file is left untouched.
      if (stage.input) input = openInput(*stage.input, io.input_fd);
      if (stage.output) {
        output = openOutput(*stage.output, stage.command->output->append, io.output_fd);
      }
      // Made even when the output is redirected: in "A >F | B" it stays empty, and B reads an
      // empty input.
      if (!last) next_pipe = pipeFile();
    } catch (const posix::Refusal& error) {
      writeLine(io.output_fd, error.message());
      return 1;
    }
    // An explicit redirection wins over the pipe, as in DOS.
    StageIo stage_io = io;
    if (piped.valid()) stage_io.input_fd = piped.get();
    // Must follow the line for the pipe, as the later assignment is the one that counts.
    if (input.valid()) stage_io.input_fd = input.get();
    if (next_pipe.valid()) stage_io.output_fd = next_pipe.get();
    if (output.valid()) stage_io.output_fd = output.get();
    if (stage.command->builtin) {
      BuiltinContext context{files, stage_io};
      // A failed stage does not end the loop; the next one runs on what was written, and its
      // status replaces this one.
      status = runBuiltin(*stage.command->builtin, stage.command->tail, context);
    } else {
      try {
        status = runProgram(*stage.program, stage.command->tail, stage_io);
      } catch (const posix::Refusal& error) {
        // Goes to the stage's own output, like the messages of runBuiltin, so it can end up in the
        // pipe or the redirected file.
        writeLine(stage_io.output_fd, error.message());
        status = 1;
      }
    }
    // Writing left the shared file offset at the end; without the rewind the next stage would read
    // nothing.
    if (next_pipe.valid() && posix::systemCalls().lseek(next_pipe.get(), 0, SEEK_SET) != 0) {
      writeLine(io.output_fd, "Intermediate file error during pipe");
      return 1;
    }
    // Replaces the file this stage could read from, which is no longer needed; after the last
    // stage there is nothing to pass on.
    piped = std::move(next_pipe);
  }
  // The last command's status, or 0 for an empty pipeline.
  return status;
}

}  // namespace rotela::interpreter
