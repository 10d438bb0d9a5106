#include "posix/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>

#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

std::optional<Fd> openUnnamedIn(const std::string& folder) {
#if defined(O_TMPFILE)
  const int fd = retryOnInterrupt(
      [&] { return systemCalls().open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd >= 0) return Fd(fd);
#else
  (void)folder;
#endif
  return std::nullopt;
}

TemporaryName& TemporaryName::operator=(TemporaryName&& other) noexcept {
  if (this != &other) {
    TemporaryName old(std::exchange(path_, std::exchange(other.path_, {})));
  }
  return *this;
}

TemporaryName::~TemporaryName() {
  // A name that cannot be removed is left; nothing better can be done here.
  if (!path_.empty()) (void)systemCalls().unlink(path_.c_str());
}

NamedTemporary namedTemporaryFile(std::string_view prefix) {
  std::string path = std::string(prefix) + "XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) raiseSystemError("mkostemp");
  return {Fd(fd), TemporaryName(std::move(path))};
}

Fd unnamedTemporaryFile(const std::string& folder, std::string_view prefix) {
  if (std::optional<Fd> unnamed = openUnnamedIn(folder)) return std::move(*unnamed);
  NamedTemporary named = namedTemporaryFile(folder + "/" + std::string(prefix));
  removeName(named.name.path().c_str());
  named.name.keep();
  return std::move(named.fd);
}

}  // namespace rotela::posix
