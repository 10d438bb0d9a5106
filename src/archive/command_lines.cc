/*
 * Turns the argument lists of the two tools into a ToolCommand and holds the texts they can show.
 * Each parser looks for a lone help request, then checks the argument count, then the switch. What
 * fits no form comes back as a default ToolCommand, whose action is usage, so the caller learns of
 * a wrong command line from the result. The help texts take in the usage lines, so a change to
 * those shows in both.
 */
#include "archive/command_lines.h"

namespace rotela::archive {
namespace {

bool isHelp(std::string_view argument) { return argument == "/?" || argument == "-?"; }

// A lone "-" is too short to be an option and so passes as a name.
bool isOption(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

// `letter` must be lower case: 'v' - 'a' + 'A' gives 'V', the other form accepted.
bool isSwitch(std::string_view argument, char letter) {
  return argument.size() == 2 && argument[0] == '-' &&
         (argument[1] == letter || argument[1] == letter - 'a' + 'A');
}

}  // namespace

ToolCommand parsePkunzipArguments(const std::vector<dos::Text>& arguments) {
  using Action = ToolCommand::Action;
  // Help counts only when alone: in "/? X" the "/?" is taken as the archive's name.
  if (arguments.size() == 1 && isHelp(arguments[0])) return {Action::help, {}, {}};
  if (arguments.size() != 2) return {};
  if (isSwitch(arguments[0], 'v')) {
    if (isOption(arguments[1])) return {};
    return {Action::list, arguments[1], {}};
  }
  // Options come before the archive; what follows it is a member's name,
  // a dash in front included.
  if (isOption(arguments[0])) return {};
  // "A.ZIP -v" therefore extracts the member "-v" and lists nothing.
  return {Action::extract, arguments[0], arguments[1]};
}

ToolCommand parsePkzipArguments(const std::vector<dos::Text>& arguments) {
  using Action = ToolCommand::Action;
  if (arguments.size() == 1 && isHelp(arguments[0])) return {Action::help, {}, {}};
  // The count is tested first, which keeps both indexes in range.
  if (arguments.size() != 2 || !isSwitch(arguments[0], 'z') || isOption(arguments[1])) return {};
  return {Action::comment, arguments[1], {}};
}

std::vector<std::string_view> pkunzipUsage() {
  // The views point at string literals, so they stay valid after the vector is gone.
  return {
      "Usage: PKUNZIP -v ARCHIVE         list the members of ARCHIVE",
      "       PKUNZIP ARCHIVE MEMBER     extract MEMBER into the current directory",
      "ARCHIVE without an extension means ARCHIVE.ZIP.",
  };
}

std::vector<std::string_view> pkunzipHelp() {
  std::vector<std::string_view> lines = {
      "PKUNZIP for Rotela: lists ZIP archives and extracts their members.",
      "",
  };
  for (std::string_view line : pkunzipUsage()) lines.push_back(line);
  lines.push_back("A member is found by its full name, else by its name without folders,");
  lines.push_back("in any letter case; an existing file of that name is replaced.");
  return lines;
}

std::vector<std::string_view> pkzipUsage() {
  return {
      "Usage: PKZIP -z ARCHIVE           make standard input the comment of ARCHIVE",
      "ARCHIVE without an extension means ARCHIVE.ZIP.",
  };
}

std::vector<std::string_view> pkzipHelp() {
  std::vector<std::string_view> lines = {
      "PKZIP for Rotela: records the comment of a ZIP archive.",
      "",
  };
  for (std::string_view line : pkzipUsage()) lines.push_back(line);
  lines.push_back("The comment is standard input without its final line end. The members");
  lines.push_back("stay as they are, and the archive is replaced only once the new one is whole.");
  return lines;
}

}  // namespace rotela::archive
