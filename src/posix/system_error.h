// A host call that failed, kept as the call's name, the path or paths it was
// given and the errno it left, so that the DOS code raised for it can still say
// what the host said, and where.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace rotela::posix {

/// The failure of one host call.
class SystemError : public std::exception {
 public:
  /// `call` names the failed call and outlives the error (a string literal);
  /// `path` and `other_path` are what it was given (empty when it took none).
  SystemError(const char* call, int error_number, std::string path = {},
              std::string other_path = {});
  [[nodiscard]] const char* call() const { return call_; }
  [[nodiscard]] int errorNumber() const { return error_number_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& otherPath() const { return other_path_; }
  /// "call: the host's message", or "call(path): ..." and "call(path, other): ...".
  [[nodiscard]] const char* what() const noexcept override { return what_.c_str(); }

 private:
  const char* call_;
  int error_number_;
  std::string path_;
  std::string other_path_;
  std::string what_;
};

/// Raises the failure of `call` with `error_number` (errno unless given).
[[noreturn]] void raiseSystemError(const char* call, int error_number);
[[noreturn]] void raiseSystemError(const char* call);
/// The same for a call given `path` below the folder open as `folder`
/// (AT_FDCWD: the working directory), and `other` (below `other_folder`).
[[noreturn]] void raiseSystemErrorAt(const char* call, int folder, std::string_view path);
[[noreturn]] void raiseSystemErrorAt(const char* call, int folder, std::string_view path,
                                     int other_folder, std::string_view other);

/// The host path of `path` below the folder open as `folder`, as well as it can
/// be told: when debugging, the folder's own path is looked up (Linux's /proc),
/// since that is when it is shown; otherwise `path` as given.
[[nodiscard]] std::string pathAt(int folder, std::string_view path);

/// Whether the environment asks for failed host calls on standard error
/// (ROTELA_DEBUG=1). Standard output never carries them.
[[nodiscard]] bool debugging();

/// When debugging, writes one line to standard error: the program, the failed
/// call with its paths, the host's message and errno, and `outcome`, what it became.
void showFailure(const SystemError& error, std::string_view outcome);

}  // namespace rotela::posix
