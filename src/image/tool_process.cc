#include "image/tool_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "posix/file_descriptor.h"
#include "posix/io.h"
#include "posix/spawn.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path && *path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    start = end + 1;
    const std::string candidate = folder + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

std::string readBack(int fd) {
  std::string text;
  char buffer[65536];
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  while (const std::size_t got = posix::readSome(fd, buffer, sizeof buffer))
    text.append(buffer, got);
  return text;
}

// The tool's settings go into this program's environment: the rotation's
// children never run mtools, so they are none the worse for them.
void setEnvironment(const std::vector<std::string>& env) {
  for (const std::string& entry : env) {
    const std::size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
}

// Lets one descriptor live through the tool's exec, for the time of one run.
class KeptOpen {
 public:
  explicit KeptOpen(int fd) : fd_(fd) {
    if (fd_ >= 0) fcntl(fd_, F_SETFD, 0);
  }
  ~KeptOpen() {
    if (fd_ >= 0) fcntl(fd_, F_SETFD, FD_CLOEXEC);
  }
  KeptOpen(const KeptOpen&) = delete;
  KeptOpen& operator=(const KeptOpen&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string toolPath(const std::string& name) { return onPath(name); }

ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int keep_fd) {
  ToolResult result;
  const std::string program = onPath(argv[0]);
  if (program.empty()) {
    result.errors = argv[0] + ": not found on PATH";
    return result;
  }
  setEnvironment(env);
  try {
    const FileDescriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const FileDescriptor output =
        posix::unnamedTemporaryFile(posix::temporaryFolder(), ".rotela-tool-");
    const FileDescriptor errors =
        posix::unnamedTemporaryFile(posix::temporaryFolder(), ".rotela-tool-");
    posix::ChildEnd end;
    {
      const KeptOpen kept(keep_fd);
      end = posix::spawnAndWait(program, argv, {nothing.get(), output.get(), errors.get()});
    }
    result.output = readBack(output.get());
    result.errors = readBack(errors.get());
    if (end.exited) result.exit_status = end.exit_status;
  } catch (const posix::SystemError& error) {
    result.errors = argv[0] + ": " + error.what();
  }
  return result;
}

}  // namespace rotela::image
