/*
 * Opens a path below an already open folder and refuses, with EXDEV, one that would lead out of
 * it. openBeneath asks the kernel's openat2 first and turns to openByWalk, which resolves the path
 * name by name, when that call cannot be used. A flag shared by the whole process remembers this,
 * so later calls go straight to the walk. Failures come back as -1 with errno set.
 */
#include "posix/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <vector>

#if defined(__linux__)
#include <linux/openat2.h>
#endif

#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::posix {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// Puts the names of `path` in front of those still to do, in order and without empty ones: "a//b/"
// before c gives a, b, c.
void pushNames(std::deque<std::string>& names, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

int retryOpenat(int folder, const char* name, int flags, mode_t mode) {
  return retryOnInterrupt(
      [&] { return systemCalls().openat(folder, name, flags | O_CLOEXEC, mode); });
}

// Relaxed access is enough, as the flag guards no other data; a thread that sees it late just
// tries openat2 once more.
std::atomic<bool> kernel_lacks_openat2{false};

}  // namespace

int hostOpenat2(int root, const char* path, int flags, mode_t mode) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // openat2 rejects a mode when nothing is to be created, where openat ignores it. O_TMPFILE has
  // several bits, so the whole mask is compared.
  how.mode = (flags & O_CREAT) == O_CREAT || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, root, path, &how, sizeof how));
#else
  (void)root, (void)path, (void)flags, (void)mode;
  // The same error as from a kernel without the call, so openBeneath needs no case of its own for
  // this.
  errno = ENOSYS;
  return -1;
#endif
}

int openByWalk(int root, std::string_view relative, int flags, mode_t mode) {
  std::deque<std::string> todo;
  pushNames(todo, relative);
  std::vector<FileDescriptor> folders;  // below `root`, the innermost last
  const auto current = [&] { return folders.empty() ? root : folders.back().get(); };
  int links = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.front());
    todo.pop_front();
    if (name == ".") continue;
    // Goes back to the folder already held open instead of opening "..". At `root` there is none
    // left to leave, so "a/../b" passes and "a/../../b" fails.
    if (name == "..") {
      if (folders.empty()) {
        errno = EXDEV;
        return -1;
      }
      folders.pop_back();
      continue;
    }
    // A failure here is not reported: the name may be one that O_CREAT is to make, and otherwise
    // the open below gives the error.
    struct stat st {};
    if (systemCalls().fstatat(current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length =
          systemCalls().readlinkat(current(), name.c_str(), target, sizeof target);
      if (length < 0) return -1;
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return -1;
      }
      if (length == 0 || target[0] == '/') {
        errno = EXDEV;
        return -1;
      }
      // The link's names go before the rest and start from the folder that holds the link: with a
      // link to "b/c", "link/d" goes on as b, c, d.
      pushNames(todo, std::string_view(target, static_cast<std::size_t>(length)));
      continue;
    }
    // O_NOFOLLOW covers a link put in this place after the check above: it is not followed.
    if (todo.empty()) return retryOpenat(current(), name.c_str(), flags | O_NOFOLLOW, mode);
    const int fd = retryOpenat(current(), name.c_str(), kHandleFlags | O_DIRECTORY | O_NOFOLLOW, 0);
    if (fd < 0) return -1;
    folders.emplace_back(fd);
  }
  // Reached when the path is empty or ends in "." or "..": the folder arrived at is itself opened.
  return retryOpenat(current(), ".", flags, mode);
}

int openBeneath(int root, std::string_view relative, int flags, mode_t mode) {
  if (!kernel_lacks_openat2.load(std::memory_order_relaxed)) {
    // openat2 refuses an empty path, while here it means `root` itself.
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    for (;;) {
      const int fd = systemCalls().openat2(root, path.c_str(), flags | O_CLOEXEC, mode);
      if (fd >= 0) return fd;
      // EAGAIN: a rename raced the walk, which the kernel will not vouch for.
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno != ENOSYS && errno != EPERM) return -1;
      break;  // no openat2 here, or a filter forbids it
    }
    kernel_lacks_openat2.store(true, std::memory_order_relaxed);
  }
  return openByWalk(root, relative, flags, mode);
}

const char* openBeneathCall() {
  // Says "openat2" until a call to openBeneath has had to fall back, so ask after the open.
  return kernel_lacks_openat2.load(std::memory_order_relaxed) ? "openat" : "openat2";
}

}  // namespace rotela::posix
