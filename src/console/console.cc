/*
 * Lays out items on a ConsoleOutput: texts and numbers all pass through writeItem, which wraps by
 * the output's own column count, so no position is kept here.
 */
#include "console/console.h"

#include <string>

namespace rotela::console {

void Console::writeItem(std::string_view item) {
  const int room = output_.width() - output_.column();
  if (static_cast<long>(item.size()) > room && output_.column() != 0) output_.lineEnd();
  if (!item.empty()) output_.write(item);
}

void Console::printText(std::string_view text) { writeItem(text); }

void Console::printLine(std::string_view text) {
  writeItem(text);
  output_.lineEnd();
}

void Console::printNumber(Number value) { writeItem(formatNumber(value) + ' '); }

void Console::printNumberLine(Number value) {
  printNumber(value);
  output_.lineEnd();
}

void Console::nextZone() {
  const int column = output_.column();
  const int step = kZoneColumns - column % kZoneColumns;
  // At width 80, column 55 pads one blank to 56, but column 56 ends the line: 14 + 14 exceeds the
  // 24 left.
  if (step + kZoneColumns > output_.width() - column && column != 0) {
    output_.lineEnd();
  } else {
    output_.write(std::string(step, ' '));
  }
}

}  // namespace rotela::console
