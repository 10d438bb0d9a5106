/*
 * Turns a failed host call into an exception that carries the call, its errno and its paths, with
 * the message composed at construction. The raising functions take errno from the call that has
 * just failed, so nothing that may change it can come between that call and them. One switch,
 * debugging(), decides both whether folder descriptors are resolved to paths and whether failures
 * are printed.
 */
#include "posix/system_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "posix/io.h"
#include "posix/note.h"
#include "posix/process_info.h"

namespace rotela::posix {
namespace {

// With "openat", ENOENT and "a" this gives "openat(a): " and the host's message. A second path
// shows only beside a first one.
std::string describe(const char* call, int error_number, const std::string& path,
                     const std::string& other_path) {
  std::string text = call;
  if (!path.empty()) {
    text += "(" + path;
    if (!other_path.empty()) text += ", " + other_path;
    text += ")";
  }
  return text + ": " + std::generic_category().message(error_number);
}

}  // namespace

// Members are initialised in the order of their declaration, so what_, declared last, can be made
// from the stored paths after the parameters have been moved from.
SystemError::SystemError(const char* call, int error_number, std::string path,
                         std::string other_path)
    : call_(call),
      error_number_(error_number),
      path_(std::move(path)),
      other_path_(std::move(other_path)),
      what_(describe(call_, error_number_, path_, other_path_)) {}

void raiseSystemError(const char* call, int error_number) { throw SystemError(call, error_number); }

void raiseSystemError(const char* call) { raiseSystemError(call, errno); }

void raiseSystemErrorAt(const char* call, int folder, std::string_view path) {
  // Saved first, since pathAt may make host calls and allocate, either of which can overwrite
  // errno.
  const int error_number = errno;
  throw SystemError(call, error_number, pathAt(folder, path));
}

void raiseSystemErrorAt(const char* call, int folder, std::string_view path, int other_folder,
                        std::string_view other) {
  const int error_number = errno;
  throw SystemError(call, error_number, pathAt(folder, path), pathAt(other_folder, other));
}

std::string pathAt(int folder, std::string_view path) {
  // The host ignores the folder for an absolute path, and so does the message.
  if (!path.empty() && path.front() == '/') return std::string(path);
  if (!debugging()) return std::string(path);
  std::string base;
  if (folder == AT_FDCWD) {
    base = ".";
  } else {
    base = folderPath(folder);
    // Without a path for the descriptor its number stands in: "logo" below descriptor 7 becomes
    // "fd 7/logo".
    if (base.empty()) base = "fd " + std::to_string(folder);
  }
  if (path.empty() || path == ".") return base;
  return base + "/" + std::string(path);
}

bool debugging() {
  // Read once and kept, so a later change of the environment has no effect; only the exact value
  // "1" enables it.
  static const bool enabled = [] {
    const char* value = std::getenv("ROTELA_DEBUG");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return enabled;
}

void showFailure(const SystemError& error, std::string_view outcome) {
  if (!debugging()) return;
  std::string line = error.what();
  line += " (errno " + std::to_string(error.errorNumber()) + ")";
  if (!outcome.empty()) line += " -> " + std::string(outcome);
  note(programName(), line);
}

}  // namespace rotela::posix
