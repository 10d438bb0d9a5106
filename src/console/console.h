// The console: texts and numbers as items, line ends and print zones.
#pragma once

#include <string_view>

#include "console/console_output.h"
#include "console/number_format.h"

namespace rotela::console {

/// A print zone is 14 columns wide.
inline constexpr int kZoneColumns = 14;

class Console {
 public:
  explicit Console(ConsoleOutput& output) : output_(output) {}

  /// Writes one text item; an item that does not fit on the rest of a started
  /// line begins a new one.
  void printText(std::string_view text);
  /// Writes one text item, then a line end.
  void printLine(std::string_view text);
  /// Writes the number's text and one blank, as one item.
  void printNumber(Number value);
  void printNumberLine(Number value);
  /// Moves to the start of the next print zone, or to a new line when no
  /// further zone fits.
  void nextZone();
  void setColours(int foreground, int background) { output_.setColours(foreground, background); }
  /// Takes the cursor again after a command line has run.
  void resync() { output_.resync(); }

 private:
  void writeItem(std::string_view item);

  ConsoleOutput& output_;
};

}  // namespace rotela::console
