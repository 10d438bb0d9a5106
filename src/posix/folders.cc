/*
 * Makes temporary folders, reports how much room there is for writing, and keeps an overrun of the
 * file size limit from ending the program.
 */
#include "posix/folders.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "posix/system_calls.h"

namespace rotela::posix {

std::string makeUniqueFolder(const std::string& pattern) {
  // mkdtemp writes the chosen name over the pattern, hence the copy.
  std::string made = pattern;
  return systemCalls().mkdtemp(made.data()) == 0 ? made : "";
}

std::optional<std::uint64_t> freeBytes(const std::string& folder) {
  struct statvfs room {};
  if (systemCalls().statvfs(folder.c_str(), &room) != 0) return std::nullopt;
  // Counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096 give
  // 4096000 bytes. The cast comes first so that the product is 64 bits wide.
  return static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
}

std::optional<std::uint64_t> fileSizeLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction old {};
  struct sigaction ignore {};
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGXFSZ, &ignore, &old) == 0) {
    previous_ = old.sa_handler;
    changed_ = true;
  }
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
  if (!changed_) return;
  struct sigaction back {};
  back.sa_handler = previous_;
  sigemptyset(&back.sa_mask);
  (void)::sigaction(SIGXFSZ, &back, nullptr);
}

bool mayAccess(const std::string& path, int mode) {
  return systemCalls().faccessat(AT_FDCWD, path.c_str(), mode, 0) == 0;
}

}  // namespace rotela::posix
