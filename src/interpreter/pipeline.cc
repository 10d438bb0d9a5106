#include "interpreter/pipeline.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

namespace rotela::interpreter {
namespace {

/// A host file descriptor, closed at the end when it was opened here.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  Descriptor(Descriptor&& other) noexcept { *this = std::move(other); }
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    return *this;
  }
  ~Descriptor() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  void reset() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    owned_ = false;
  }
  int fd_ = -1;
  bool owned_ = false;
};

/// A command that has been looked up, with its redirections resolved.
struct PreparedCommand {
  const Command* command = nullptr;
  std::optional<std::string> program{};  ///< the host path, for a command that is no built-in
  std::optional<HostName> input{};
  std::optional<HostName> output{};
};

PreparedCommand prepare(const Command& command, const DosDrives& drives,
                        const std::vector<std::string>& folders) {
  PreparedCommand prepared{&command};
  if (command.output) {
    try {
      prepared.output = resolveInDrive(drives, command.output->file);
    } catch (const Failure&) {
      throw CommandError("File creation error");
    }
    if (prepared.output->is_directory) throw CommandError("File creation error");
  }
  if (command.input) {
    const Text missing = "File not found - " + upperCase(*command.input);
    try {
      prepared.input = resolveInDrive(drives, *command.input);
    } catch (const Failure&) {
      throw CommandError(missing);
    }
    if (!prepared.input->exists || prepared.input->is_directory) throw CommandError(missing);
  }
  if (!command.builtin) {
    prepared.program = findProgram(command.name, folders, drives);
    if (!prepared.program) throw CommandError("Bad command or file name");
  }
  return prepared;
}

Descriptor openNull(int flags) {
  const int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) throw CommandError(dosMessage(errorFromErrno(errno)));
  return {fd, true};
}

Descriptor openInput(const HostName& host, int console_fd) {
  switch (host.kind) {
    case HostName::Kind::null_device: return openNull(O_RDONLY);
    case HostName::Kind::console: return {console_fd, false};
    case HostName::Kind::file: break;
  }
  try {
    return {openExisting(host, O_RDONLY).release(), true};
  } catch (const Failure& failure) {
    throw CommandError(dosMessage(failure.code()));
  }
}

Descriptor openOutput(const HostName& host, bool append, int console_fd) {
  switch (host.kind) {
    case HostName::Kind::null_device: return openNull(O_WRONLY);
    case HostName::Kind::console: return {console_fd, false};
    case HostName::Kind::file: break;
  }
  try {
    return {openForWriting(host, append).release(), true};
  } catch (const Failure& failure) {
    throw CommandError(failure.code() == ErrorCode::path_file_access_error ? "Access denied"
                                                                           : "File creation error");
  }
}

// A file with no name, outside the drives, that carries one command's output
// to the next. Where the host has unnamed files it never has a name, so that
// a kill cannot leave it behind.
Descriptor pipeFile() {
  std::string folder;
  try {
    folder = std::filesystem::temp_directory_path().string();
  } catch (const std::filesystem::filesystem_error&) {
    throw CommandError("Intermediate file error during pipe");
  }
#if defined(O_TMPFILE)
  if (const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
    return {fd, true};
  }
#endif
  std::string pattern = folder + "/rotela-pipe-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw CommandError("Intermediate file error during pipe");
  ::unlink(pattern.c_str());
  return {fd, true};
}

int runProgram(const std::string& path, std::string_view tail, StageIo io) {
  std::vector<std::string> arguments{path};
  for (const Text& argument : programArguments(tail)) arguments.push_back(cp437ToUtf8(argument));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (io.input_fd != STDIN_FILENO) {
    posix_spawn_file_actions_adddup2(&actions, io.input_fd, STDIN_FILENO);
  }
  if (io.output_fd != STDOUT_FILENO) {
    posix_spawn_file_actions_adddup2(&actions, io.output_fd, STDOUT_FILENO);
  }
  pid_t child = 0;
  const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw CommandError("Bad command or file name");
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int runPipeline(const std::vector<Command>& pipeline, PosixFileSystem& files, StageIo io) {
  const DosDrives& drives = files.drives();
  const std::vector<std::string> folders = programFolders(std::getenv("PATH"));
  std::vector<PreparedCommand> prepared;
  for (const Command& command : pipeline) {
    try {
      prepared.push_back(prepare(command, drives, folders));
    } catch (const CommandError& error) {
      const bool discarded = command.output && deviceName(lastName(command.output->file)) ==
                                                   HostName::Kind::null_device;
      if (!discarded) writeLine(io.output_fd, error.message());
      return 1;
    }
  }

  int status = 0;
  Descriptor piped;  // the previous command's output, read back from the start
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const PreparedCommand& stage = prepared[i];
    const bool last = i + 1 == prepared.size();
    Descriptor input;
    Descriptor output;
    Descriptor next_pipe;
    try {
      if (stage.input) input = openInput(*stage.input, io.input_fd);
      if (stage.output) {
        output = openOutput(*stage.output, stage.command->output->append, io.output_fd);
      }
      if (!last) next_pipe = pipeFile();
    } catch (const CommandError& error) {
      writeLine(io.output_fd, error.message());
      return 1;
    }
    // An explicit redirection wins over the pipe, as in DOS.
    StageIo stage_io = io;
    if (piped.valid()) stage_io.input_fd = piped.get();
    if (input.valid()) stage_io.input_fd = input.get();
    if (next_pipe.valid()) stage_io.output_fd = next_pipe.get();
    if (output.valid()) stage_io.output_fd = output.get();
    if (stage.command->builtin) {
      BuiltinContext context{files, stage_io};
      status = runBuiltin(*stage.command->builtin, stage.command->tail, context);
    } else {
      try {
        status = runProgram(*stage.program, stage.command->tail, stage_io);
      } catch (const CommandError& error) {
        writeLine(stage_io.output_fd, error.message());
        status = 1;
      }
    }
    if (next_pipe.valid() && ::lseek(next_pipe.get(), 0, SEEK_SET) != 0) {
      writeLine(io.output_fd, "Intermediate file error during pipe");
      return 1;
    }
    piped = std::move(next_pipe);
  }
  return status;
}

}  // namespace rotela::interpreter
