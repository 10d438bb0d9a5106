#include "logo/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/user_file.h"
#include "logo/bmp.h"

namespace rotela::logo {

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LogoError(path + ": cannot read it: " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw LogoError(path + ": cannot read it: " + std::strerror(errno));
  return std::move(bytes).str();
}

void writeHostFile(const std::string& path, std::string_view bytes) {
  try {
    writeUserFile(path, bytes);
  } catch (const Failure& failure) {
    throw LogoError(path + ": cannot write it: " + std::string(errorMessage(failure.code())));
  }
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace rotela::logo
