/*
 * Creates, binds and starts a UNIX stream socket in that order, raising an error that names the
 * step that failed.
 */
#include "posix/unix_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdio>

#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

FileDescriptor listenOnUnixSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Checked before a socket exists. The terminating null needs a byte too: with a sun_path of 108
  // bytes, 107 is the longest path that fits.
  if (path.size() >= sizeof address.sun_path) throw SystemError("bind", ENAMETOOLONG, path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  FileDescriptor listener(systemCalls().socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) raiseSystemError("socket");
  if (systemCalls().bind(listener.get(), reinterpret_cast<const sockaddr*>(&address),
                         sizeof address) != 0) {
    throw SystemError("bind", errno, path);
  }
  // The backlog of 1 asks for a very short queue of connections not yet accepted.
  if (systemCalls().listen(listener.get(), 1) != 0) throw SystemError("listen", errno, path);
  return listener;
}

}  // namespace rotela::posix
