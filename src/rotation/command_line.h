// The command line: the quiet prefix and the logo directory.
#pragma once

#include <optional>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/text.h"
#include "layout/drive_layout.h"

namespace rotela::rotation {

inline constexpr std::string_view kQuietPrefix = "{*}";
using layout::kDefaultLogoDir;

/// The command text: leading blanks skipped, cut at the first CR or NUL,
/// upper-cased, trailing blanks removed. Raises illegal_function_call for a text too long to hold.
[[nodiscard]] dos::Text readCommandText(std::string_view command_tail);

/// The settings that the command text gives.
struct CommandLine {
  bool quiet = false;
  dos::Text logo_dir;
};

/// Takes the quiet prefix off the very start of the command text, with the
/// blanks after it; without the prefix the whole text is the directory.
[[nodiscard]] CommandLine splitQuietPrefix(std::string_view command_text);

/// The default for an empty directory, a "\" in front unless it starts with "\"
/// or a drive, and a "\" at the end.
[[nodiscard]] dos::Text normaliseLogoDir(std::string_view logo_dir);

/// The command tail read once, at the start of the program, and handed to
/// whatever needs it: the run's start stage, and an image drive's staging,
/// which must know the logo directory before the run.
class CommandLineRead {
 public:
  /// Reads `command_tail` (the arguments after the program's name, joined by blanks).
  CommandLineRead(std::string_view command_tail);
  CommandLineRead(const char* command_tail) : CommandLineRead(std::string_view(command_tail)) {}
  CommandLineRead(const dos::Text& command_tail)
      : CommandLineRead(std::string_view(command_tail)) {}

  /// The settings, as the start stage takes them; raises what reading the tail
  /// raised (a text too long), so that it reaches the trap at the start's label.
  [[nodiscard]] const CommandLine& settings() const;
  /// The logo directory that the run will use, normalised: the default when
  /// the tail could not be read, as the run then ends before it lists any.
  [[nodiscard]] const dos::Text& logoDir() const { return logo_dir_; }

 private:
  CommandLine settings_;
  std::optional<dos::ErrorCode> failure_;
  dos::Text logo_dir_;
};

}  // namespace rotela::rotation
