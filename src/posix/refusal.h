// Why a program gives up: the one error that every program's top turns into
// its message and exit status, in the program's own way (dos/tool_top.h).
// Every layer raises this one type. A layer that catches one to add its
// context, or to say it in its own place, catches where only the refusal it
// means can arise, and keeps that refusal's words.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "posix/system_error.h"

namespace rotela::posix {

/// A refusal: the message for the user, the exit status the program ends
/// with, and the host call behind it, when there was one (shown when debugging).
class Refusal : public std::exception {
 public:
  /// Whether the program's usage text follows the message.
  enum class Usage { hidden, shown };

  explicit Refusal(std::string message, int exit_status = 1, Usage usage = Usage::hidden)
      : message_(std::move(message)), exit_status_(exit_status), usage_(usage) {}
  Refusal(std::string message, SystemError cause, int exit_status = 1)
      : message_(std::move(message)), exit_status_(exit_status), cause_(std::move(cause)) {}

  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] int exitStatus() const { return exit_status_; }
  [[nodiscard]] bool showsUsage() const { return usage_ == Usage::shown; }
  [[nodiscard]] const std::optional<SystemError>& cause() const { return cause_; }
  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  int exit_status_;
  Usage usage_ = Usage::hidden;
  std::optional<SystemError> cause_{};
};

/// The status of a command line that a program cannot take.
inline constexpr int kUsageExitStatus = 2;

}  // namespace rotela::posix
