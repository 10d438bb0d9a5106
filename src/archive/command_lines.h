// The command lines of PKUNZIP and PKZIP, and what each asks for.
#pragma once

#include <string_view>
#include <vector>

#include "dos/text.h"

namespace rotela::archive {

/// What a command line asks a tool to do.
struct ToolCommand {
  enum class Action { usage, help, list, extract, comment };
  Action action = Action::usage;  ///< usage: the command line is wrong
  dos::Text archive;
  dos::Text member;
};

/// PKUNZIP -v ARCHIVE (either case) lists, PKUNZIP ARCHIVE MEMBER extracts,
/// PKUNZIP /? (or -?) shows the help.
[[nodiscard]] ToolCommand parsePkunzipArguments(const std::vector<dos::Text>& arguments);

/// PKZIP -z ARCHIVE (either case) records the comment, PKZIP /? shows the help.
[[nodiscard]] ToolCommand parsePkzipArguments(const std::vector<dos::Text>& arguments);

/// The usage and help texts, line by line.
[[nodiscard]] std::vector<std::string_view> pkunzipUsage();
[[nodiscard]] std::vector<std::string_view> pkunzipHelp();
[[nodiscard]] std::vector<std::string_view> pkzipUsage();
[[nodiscard]] std::vector<std::string_view> pkzipHelp();

}  // namespace rotela::archive
