// The subcommands of rotela-logo, as one table that main walks and the usage
// text is made from. Each handler takes the arguments after its own name and
// gives the exit status; a failure is raised as a posix::Refusal (usageError for
// a command line it cannot take).
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "posix/refusal.h"

namespace rotela::logo {

using Arguments = std::vector<std::string>;

/// The refusal of a command line that the subcommand cannot take: status 2,
/// and the usage follows.
[[nodiscard]] inline posix::Refusal usageError(std::string message) {
  return posix::Refusal(std::move(message), posix::kUsageExitStatus, posix::Refusal::Usage::shown);
}

/// What a command does with the DOS drive.
enum class DriveUse {
  none,  ///< host files only
  /// reads or edits the drive's files: finds the archive it names itself, and
  /// stages an image drive as it needs (drive_session.h)
  own,
};

struct Command {
  std::string_view name;
  std::string_view synopsis;  ///< its operands and options, after the name
  std::string_view summary;   ///< what it does, in lines of at most 74 characters
  DriveUse drive;
  int (*run)(const Arguments& args);
};

/// Every command, in the order the usage text lists them.
[[nodiscard]] std::span<const Command> commandTable();

/// The row of the command called `name`, or null.
[[nodiscard]] const Command* findCommand(std::string_view name);

/// The usage text of the program, made from the table.
[[nodiscard]] std::string usageText();

int runMake(const Arguments& args);
int runShow(const Arguments& args);
int runCheck(const Arguments& args);
int runAdd(const Arguments& args);
int runCurrent(const Arguments& args);
int runRemove(const Arguments& args);
int runRename(const Arguments& args);
int runSheet(const Arguments& args);

}  // namespace rotela::logo
