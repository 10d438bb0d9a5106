// The interpreter's run: "command /C TEXT" carried out, with its exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dos/text.h"

namespace rotela::interpreter {

/// The command text that the arguments after the program's name give (UTF-8):
/// what follows "/C", its parts joined by blanks, in code page 437.
/// std::nullopt when the arguments do not start with "/C".
[[nodiscard]] std::optional<dos::Text> commandText(const std::vector<std::string>& arguments);

/// Runs `command /C TEXT`; returns 0, or 1 when the command failed.
[[nodiscard]] int runInterpreter(int argc, char** argv);

}  // namespace rotela::interpreter
