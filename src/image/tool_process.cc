/*
 * Runs a host program to its end and gathers its exit status, ending signal and two output streams
 * in one ToolResult. runTool finds the program on PATH, starts a thread that empties both pipes,
 * then blocks until the child ends; the texts are complete only once that thread is joined.
 * ToolInBackground makes the same call beside its caller and hands out the stored result after
 * waiting. A posix::SystemError on the way becomes the result's error text, with started left
 * false.
 */
#include "image/tool_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/pipes.h"
#include "posix/spawn.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::image {
namespace {

// The Debian package that brings each host tool that image drives run.
constexpr std::pair<std::string_view, std::string_view> kToolPackages[] = {
    {"mattrib", "mtools"},      {"mcopy", "mtools"},        {"mdel", "mtools"},
    {"mdeltree", "mtools"},     {"mdir", "mtools"},         {"minfo", "mtools"},
    {"mmd", "mtools"},          {"mrd", "mtools"},          {"mren", "mtools"},
    {"fsck.fat", "dosfstools"}, {"qemu-img", "qemu-utils"}, {"qemu-nbd", "qemu-utils"},
};

std::string notFound(const std::string& name) {
  for (const auto& [tool, package] : kToolPackages) {
    // The match is exact: "mdir" gives "mdir not found: apt-get install mtools", while a tool
    // outside the table gets the plain message.
    if (name == tool) return name + " not found: apt-get install " + std::string(package);
  }
  return name + " not found on PATH";
}

// Lets one descriptor live through the tool's exec, for the time of one run.
class KeptOpen {
 public:
  explicit KeptOpen(int fd) : fd_(fd) {
    // A negative descriptor, such as the default -1, makes the guard do nothing.
    if (fd_ >= 0) (void)posix::keepAcrossExec(fd_, true);
  }
  ~KeptOpen() {
    if (fd_ >= 0) (void)posix::keepAcrossExec(fd_, false);
  }
  KeptOpen(const KeptOpen&) = delete;
  KeptOpen& operator=(const KeptOpen&) = delete;

 private:
  int fd_;
};

// Reads both pipes to their ends, whichever the tool writes first.
void drain(int output_fd, std::string& output, int errors_fd, std::string& errors) {
  // Both pipes are polled together because reading one to its end first could leave the tool
  // blocked on the other, full one.
  pollfd fds[2] = {{output_fd, POLLIN, 0}, {errors_fd, POLLIN, 0}};
  std::string* texts[2] = {&output, &errors};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (posix::systemCalls().poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data has to reach the read
      // that finds the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::size_t got = 0;
      try {
        got = posix::readSome(fds[i].fd, buffer, sizeof buffer);
      } catch (const posix::SystemError&) {
        got = 0;  // as at its end: what came is kept
      }
      if (got > 0) {
        texts[i]->append(buffer, got);
      } else {
        // poll ignores negative descriptors, so the finished pipe no longer wakes it while the
        // other goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// The reader takes no signal: they are this thread's to handle.
std::thread readerThread(int output_fd, std::string& output, int errors_fd, std::string& errors) {
  try {
    // The strings are captured by reference, so they must outlive the thread and stay untouched
    // until it is joined.
    return quietThread([=, &output, &errors] { drain(output_fd, output, errors_fd, errors); });
  } catch (const std::system_error& error) {
    posix::raiseSystemError("pthread_create", error.code().value());
  }
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int keep_fd) {
  ToolResult result;
  const std::string program = posix::findOnPath(argv[0], posix::pathFolders(std::getenv("PATH")));
  if (program.empty()) {
    result.errors = notFound(argv[0]);
    return result;
  }
  try {
    const posix::FileDescriptor nothing(posix::openAt(AT_FDCWD, "/dev/null", O_RDONLY));
    if (!nothing.valid()) posix::raiseSystemError("open /dev/null");
    posix::PipeEnds output = posix::makePipe();
    posix::PipeEnds errors = posix::makePipe();
    // The reader starts before the tool, since runChild returns only when the tool has ended and a
    // full pipe would keep it from ending.
    std::thread reader =
        readerThread(output.read.get(), result.output, errors.read.get(), result.errors);
    posix::ChildEnd end;
    try {
      const KeptOpen kept(keep_fd);
      posix::ChildProgram tool;
      tool.path = program;
      tool.arguments = argv;
      tool.environment = env;
      tool.io = {nothing.get(), output.write.get(), errors.write.get()};
      end = posix::runChild(tool);
    } catch (...) {
      // The thread must be joined before the exception leaves, as destroying a joinable
      // std::thread terminates the program. The join needs our write ends closed first, or the
      // reader would wait for more.
      output.write.reset();
      errors.write.reset();
      reader.join();
      throw;
    }
    // The tool has ended: closing our ends lets the reader see the pipes' ends.
    output.write.reset();
    errors.write.reset();
    reader.join();
    result.started = true;
    // A tool ended by a signal keeps exit_status at -1.
    if (end.exited) result.exit_status = end.exit_status;
    result.signal = end.signal;
  } catch (const posix::SystemError& error) {
    result.errors = argv[0] + ": " + error.what();
  }
  return result;
}

// The work captures this, so the object has to stay at its address while the tool runs.
ToolInBackground::ToolInBackground(std::vector<std::string> argv, std::vector<std::string> env,
                                   int keep_fd)
    : argv_(std::move(argv)),
      env_(std::move(env)),
      keep_fd_(keep_fd),
      run_([this] { result_ = runTool(argv_, env_, keep_fd_); }) {}

ToolResult ToolInBackground::wait() {
  run_.wait();
  return result_;
}

std::string toolFailure(const ToolResult& result) {
  // Without a newline, find gives npos and substr takes the whole text. "Disk full. \r\nmore"
  // comes out as "Disk full".
  std::string line = result.errors.substr(0, result.errors.find('\n'));
  while (!line.empty() && (line.back() == '.' || line.back() == ' ' || line.back() == '\r')) {
    line.pop_back();
  }
  if (!line.empty()) return line;
  if (result.signal != 0) return "ended by signal " + std::to_string(result.signal);
  return "no message";
}

}  // namespace rotela::image
