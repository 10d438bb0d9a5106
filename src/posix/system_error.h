// A host call that failed, kept as the call's name and the errno it left, so
// that the DOS code raised for it can still say what the host said.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace rotela::posix {

/// The failure of one host call.
class SystemError : public std::exception {
 public:
  /// `call` names the failed call and outlives the error (a string literal).
  SystemError(const char* call, int error_number);
  [[nodiscard]] const char* call() const { return call_; }
  [[nodiscard]] int errorNumber() const { return error_number_; }
  /// "call: the host's message".
  [[nodiscard]] const char* what() const noexcept override { return what_.c_str(); }

 private:
  const char* call_;
  int error_number_;
  std::string what_;
};

/// Raises the failure of `call` with `error_number` (errno unless given).
[[noreturn]] void raiseSystemError(const char* call, int error_number);
[[noreturn]] void raiseSystemError(const char* call);

/// Whether the environment asks for failed host calls on standard error
/// (ROTELA_DEBUG=1). Standard output never carries them.
[[nodiscard]] bool debugging();

/// When debugging, writes one line to standard error: the program, the failed
/// call with the host's message and errno, and `outcome`, what it became.
void showFailure(const SystemError& error, std::string_view outcome);

}  // namespace rotela::posix
