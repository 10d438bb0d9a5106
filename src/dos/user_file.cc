#include "dos/user_file.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/replacing_file.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_error.h"

namespace rotela::dos {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links
constexpr std::string_view kProc = "/proc/";

// `path` with its folder made canonical, so that a path through /dev/fd or
// /proc/self shows as /proc/PID/...; as it is when the folder is not there.
std::string withCanonicalFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string canonical = posix::realPath(folder);
  if (canonical.empty()) return path;
  if (canonical != "/") canonical += '/';
  return canonical + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Where `path` leads: each symbolic link replaced by its target, until a name
// that is no link, or one of /proc's, which only an open can follow.
std::string leadsTo(std::string path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    path = withCanonicalFolder(path);
    struct stat st {};
    if (path.starts_with(kProc) || !posix::statAt(AT_FDCWD, path.c_str(), st) ||
        !S_ISLNK(st.st_mode)) {
      return path;
    }
    const std::optional<std::string> target = posix::readLink(path);
    if (!target) raiseHostFailure("readlink", AT_FDCWD, path);
    const std::string& next = *target;
    path = next.starts_with('/') ? next : path.substr(0, path.rfind('/') + 1) + next;
  }
  raiseFailure(ErrorCode::path_file_access_error);  // a loop of links
}

// The descriptor N of this process that `path`, /proc/PID/fd/N, names; -1 for another.
int ownDescriptor(std::string_view path) {
  const std::string own = std::string(kProc) + std::to_string(posix::processId()) + "/fd/";
  if (!path.starts_with(own)) return -1;
  path.remove_prefix(own.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), fd);
  return error == std::errc() && end == path.data() + path.size() ? fd : -1;
}

// Writes a device, FIFO or descriptor in place.
void writeInPlace(const std::string& path, std::string_view bytes) {
  const int own = ownDescriptor(path);
  posix::FileDescriptor fd(
      own >= 0 ? posix::duplicate(own)
               : posix::openAt(AT_FDCWD, path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) raiseHostFailure("openat", AT_FDCWD, path);
  // Opened without waiting for a FIFO's reader; written as any file is.
  if (own < 0) posix::setBlocking(fd.get());
  try {
    posix::writeAll(fd.get(), bytes);
  } catch (const posix::SystemError& error) {
    raiseHostFailure(error);
  }
}

}  // namespace

void writeUserFile(const std::string& path, std::string_view bytes) {
  const std::string target = leadsTo(path);
  struct stat st {};
  const bool there = posix::statAt(AT_FDCWD, target.c_str(), st, true);
  if (there && (target.starts_with(kProc) || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))) {
    writeInPlace(target, bytes);
    return;
  }
  ReplacingFile file(hostFileName(target));
  file.write(bytes);
  file.commit();
}

}  // namespace rotela::dos
