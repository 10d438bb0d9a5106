/*
 * Makes files that are reached through their descriptor alone. The two optional openers report any
 * refusal as nothing, with no error raised, and unnamedTemporaryFile uses the first of them before
 * it falls back to a named file whose name it removes.
 */
#include "posix/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>

#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

std::string temporaryFolder() {
  const char* tmp = getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  return tmp && *tmp ? tmp : "/tmp";
}

std::optional<FileDescriptor> openUnnamedAt(int folder, const char* path) {
#if defined(O_TMPFILE)
  const int fd = retryOnInterrupt(
      [&] { return systemCalls().openat(folder, path, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd >= 0) return FileDescriptor(fd);
#else
  (void)folder;
  (void)path;
#endif
  return std::nullopt;
}

std::optional<FileDescriptor> openMemoryFile(const char* name) {
#if defined(MFD_CLOEXEC)
  const int fd = systemCalls().memfd_create(name, MFD_CLOEXEC);
  if (fd >= 0) return FileDescriptor(fd);
#else
  (void)name;
#endif
  return std::nullopt;
}

FileDescriptor unnamedTemporaryFile(const std::string& folder, std::string_view prefix) {
  if (std::optional<FileDescriptor> unnamed = openUnnamedAt(AT_FDCWD, folder.c_str())) {
    return std::move(*unnamed);
  }
  const std::string pattern = folder + "/" + std::string(prefix) + "XXXXXX";
  // mkostemp writes the chosen name over the X's in place, so it gets a copy and the error can
  // still show the pattern.
  std::string path = pattern;
  FileDescriptor file(mkostemp(path.data(), O_CLOEXEC));
  if (!file.valid()) raiseSystemErrorAt("mkostemp", AT_FDCWD, pattern);
  // The open descriptor keeps the file's contents alive after its name is gone.
  removeName(AT_FDCWD, path.c_str());
  return file;
}

}  // namespace rotela::posix
