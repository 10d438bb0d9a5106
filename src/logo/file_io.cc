/*
 * Moves whole files, or just their first bytes, between host paths and strings, and answers small
 * questions about names and folders. Failures to read or write become a posix::Refusal that starts
 * with the path or shown name, so callers handle one kind of error. The lookups differ:
 * hostFileExists and listFolderNames raise no refusal and answer false or a shorter list.
 */
#include "logo/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/user_file.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "posix/system_error.h"

namespace rotela::logo {

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw posix::Refusal(path + ": cannot read it: " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file is no failure: inserting nothing sets failbit on `bytes`, not badbit on `in`, so
  // an empty string is returned.
  if (in.bad()) throw posix::Refusal(path + ": cannot read it: " + std::strerror(errno));
  return std::move(bytes).str();
}

void writeHostFile(const std::string& path, std::string_view bytes) {
  try {
    dos::writeUserFile(path, bytes);
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(path +
                         ": cannot write it: " + std::string(dos::errorMessage(failure.code())));
  }
}

void writeNewHostFile(const std::string& path, std::string_view bytes) {
  // The slash is kept, so "/a.bmp" gives "/" and not an empty folder name; a bare "a.bmp" gives
  // ".".
  const std::string folder =
      path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
  if (dos::matchFolderEntry(folder, fileNameOf(path))) {
    throw posix::Refusal(path + ": a file of that name is already there; it was left as it was");
  }
  writeHostFile(path, bytes);
}

std::string readFileStart(const dos::HostName& name, const std::string& shown,
                          std::size_t limit_bytes, std::size_t* size_bytes) {
  try {
    const posix::FileDescriptor fd = dos::openExisting(name, O_RDONLY);
    struct stat st {};
    if (size_bytes)
      *size_bytes = posix::statOf(fd.get(), st) ? static_cast<std::size_t>(st.st_size) : 0;
    std::string bytes(limit_bytes, '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the limit or the
    // end of the file (0).
    while (got < bytes.size()) {
      const std::size_t now = posix::readSome(fd.get(), bytes.data() + got, bytes.size() - got);
      if (now == 0) break;
      got += now;
    }
    bytes.resize(got);
    return bytes;
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(shown +
                         ": cannot read it: " + std::string(dos::errorMessage(failure.code())));
  } catch (const posix::SystemError& error) {
    throw posix::Refusal(shown + ": cannot read it: " + std::strerror(error.errorNumber()));
  }
}

bool hostFileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> listFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms end the loop instead of throwing; a failure partway leaves the names
  // gathered so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // "logos/a.bmp" gives "a.bmp", and a path ending in a slash gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace rotela::logo
