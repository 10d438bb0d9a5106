#include "image/tool_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "posix/file_descriptor.h"
#include "posix/io.h"
#include "posix/spawn.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

// The Debian package that brings each host tool that image drives run.
constexpr std::pair<std::string_view, std::string_view> kToolPackages[] = {
    {"mattrib", "mtools"},      {"mcopy", "mtools"},     {"mdel", "mtools"},
    {"mdeltree", "mtools"},     {"mdir", "mtools"},      {"minfo", "mtools"},
    {"mmd", "mtools"},          {"mrd", "mtools"},       {"mren", "mtools"},
    {"fsck.fat", "dosfstools"}, {"qemu-img", "qemu-utils"}, {"qemu-nbd", "qemu-utils"},
};

std::string notFound(const std::string& name) {
  for (const auto& [tool, package] : kToolPackages) {
    if (name == tool) return name + " not found: apt-get install " + std::string(package);
  }
  return name + " not found on PATH";
}

std::string readBack(int fd) {
  std::string text;
  char buffer[65536];
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  while (const std::size_t got = posix::readSome(fd, buffer, sizeof buffer))
    text.append(buffer, got);
  return text;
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

ToolResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   int keep_fd) {
  ToolResult result;
  const std::string program = posix::findOnPath(argv[0], posix::pathFolders(std::getenv("PATH")));
  if (program.empty()) {
    result.errors = notFound(argv[0]);
    return result;
  }
  try {
    const FileDescriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const FileDescriptor output =
        posix::unnamedTemporaryFile(posix::temporaryFolder(), ".rotela-tool-");
    const FileDescriptor errors =
        posix::unnamedTemporaryFile(posix::temporaryFolder(), ".rotela-tool-");
    posix::ChildEnd end;
    {
      const KeptOpen kept(keep_fd);
      posix::ChildProgram tool;
      tool.path = program;
      tool.arguments = argv;
      tool.environment = env;
      tool.io = {nothing.get(), output.get(), errors.get()};
      end = posix::runChild(tool);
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
