// Linux: attributes are read through the entry's O_PATH descriptor under
// /proc/self/fd, which needs no read permission on the file itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/extended_attributes.h"
#include "posix/file_descriptor.h"
#include "posix/system_calls.h"

namespace rotela::posix {
namespace {

std::string failed(const std::string& name, int error_number) {
  return name + ": " + std::strerror(error_number);
}

// The bytes of a list or value call that sizes itself: asked once for the
// length, then for the bytes, again if they grew meanwhile.
template <typename Call>
bool readSized(Call call, std::string& bytes) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    const ssize_t got = call(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

}  // namespace

ssize_t hostListxattr(const char* path, char* names, size_t size) {
  return ::listxattr(path, names, size);
}

ssize_t hostGetxattr(const char* path, const char* name, void* value, size_t size) {
  return ::getxattr(path, name, value, size);
}

int hostFsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}

std::vector<std::string> copyExtendedAttributes(int folder, const char* entry, int to) {
  std::vector<std::string> lost;
  const FileDescriptor source(
      systemCalls().openat(folder, entry, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!source.valid()) return {failed("the attributes", errno)};
  struct stat st {};
  // A link has no attributes a user can set, and it is replaced, not kept.
  if (systemCalls().fstat(source.get(), &st) != 0 || S_ISLNK(st.st_mode)) return lost;
  const std::string path = "/proc/self/fd/" + std::to_string(source.get());
  std::string names;
  if (!readSized(
          [&](char* out, size_t size) { return systemCalls().listxattr(path.c_str(), out, size); },
          names)) {
    // A host without /proc, or a file system without attributes: nothing to keep.
    if (errno == ENOTSUP || errno == ENOENT) return lost;
    return {failed("the attributes", errno)};
  }
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    if (!readSized(
            [&](char* out, size_t size) {
              return systemCalls().getxattr(path.c_str(), name.c_str(), out, size);
            },
            value)) {
      lost.push_back(failed(name, errno));
      continue;
    }
    if (systemCalls().fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      lost.push_back(failed(name, errno));
    }
  }
  return lost;
}

}  // namespace rotela::posix
