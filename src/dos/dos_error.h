// Error codes of the DOS run-time and the failure that carries one.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "posix/system_error.h"

namespace rotela::dos {

/// The codes that operations raise, with the numbers the failure report prints.
enum class ErrorCode : std::int16_t {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  out_of_string_space = 14,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  input_past_end = 62,
  bad_file_name = 64,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
};

/// A failure raised by an operation; it never returns to the failing step.
/// A failed host call keeps its name and errno next to the code it became.
class Failure : public std::exception {
 public:
  explicit Failure(ErrorCode code) : code_(code) {}
  Failure(ErrorCode code, posix::SystemError cause) : code_(code), cause_(std::move(cause)) {}
  [[nodiscard]] ErrorCode code() const { return code_; }
  /// The host call behind the failure, when there was one.
  [[nodiscard]] const std::optional<posix::SystemError>& cause() const { return cause_; }
  [[nodiscard]] const char* what() const noexcept override;

 private:
  ErrorCode code_;
  std::optional<posix::SystemError> cause_{};
};

/// Raises `code`: the step in progress is abandoned and the failure trap takes over.
[[noreturn]] void raiseFailure(ErrorCode code);
/// Raises `code` for the failed host call `cause`, which the debug setting
/// shows on standard error.
[[noreturn]] void raiseFailure(ErrorCode code, const posix::SystemError& cause);

/// Raises the code of the failed host call `cause` (see errorFromErrno).
[[noreturn]] void raiseHostFailure(const posix::SystemError& cause,
                                   ErrorCode missing = ErrorCode::file_not_found);
/// Raises the code of the host call `call` that has just failed with errno.
[[noreturn]] void raiseHostFailure(const char* call, ErrorCode missing = ErrorCode::file_not_found);
/// The same for a call given `path` below the folder open as `folder`, or, with
/// `path` empty, given the descriptor `folder` itself; the debug line names it.
[[noreturn]] void raiseHostFailure(const char* call, int folder, std::string_view path,
                                   ErrorCode missing = ErrorCode::file_not_found);

/// The message text of `code`, as the fatal report and the helpers print it.
[[nodiscard]] std::string_view errorMessage(ErrorCode code);

/// Maps a host errno value onto the error table. `missing` is the code for
/// ENOENT, which depends on whether the file or a folder on its path is absent.
[[nodiscard]] ErrorCode errorFromErrno(int error_number,
                                       ErrorCode missing = ErrorCode::file_not_found);

}  // namespace rotela::dos
