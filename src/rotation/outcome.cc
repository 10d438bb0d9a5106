/*
 * Converts between outcomes and status lines by scanning kOutcomeWords; an outcome without a row
 * there would give an empty line.
 */
#include "rotation/outcome.h"

namespace rotela::rotation {

dos::Text outcomeLine(Outcome outcome, std::string_view detail) {
  for (const OutcomeWord& entry : kOutcomeWords) {
    if (entry.outcome != outcome) continue;
    dos::Text line(entry.word);
    if (!detail.empty()) line += " " + dos::Text(detail);
    return line;
  }
  return {};
}

std::optional<Outcome> outcomeOfLine(std::string_view line) {
  // With no blank, find gives npos and the whole line is the word.
  const std::string_view word = line.substr(0, line.find(' '));
  for (const OutcomeWord& entry : kOutcomeWords) {
    if (entry.word == word) return entry.outcome;
  }
  return std::nullopt;
}

}  // namespace rotela::rotation
