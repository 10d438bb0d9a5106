/*
 * Turns the raw command tail into a quiet flag and a directory that ends in a backslash. A failure
 * on the way is stored, then raised when the settings are asked for.
 */
#include "rotation/command_line.h"

namespace rotela::rotation {

dos::Text readCommandText(std::string_view command_tail) {
  std::string_view text = command_tail;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // The explicit length 2 keeps the NUL in the set; a plain literal would stop before it.
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  dos::checkTextLength(text);
  return dos::Text(dos::trimEnd(dos::upperCase(text)));
}

CommandLine splitQuietPrefix(std::string_view command_text) {
  if (!command_text.starts_with(kQuietPrefix)) return {false, dos::Text(command_text)};
  return {true, dos::Text(dos::trimStart(command_text.substr(kQuietPrefix.size())))};
}

dos::Text normaliseLogoDir(std::string_view logo_dir) {
  dos::Text dir = logo_dir.empty() ? dos::Text(kDefaultLogoDir) : dos::Text(logo_dir);
  // LOGOS becomes \LOGOS\, while C:LOGOS gains only the last backslash and stays relative to its
  // drive.
  if (dir[0] != '\\' && (dir.size() < 2 || dir[1] != ':')) dir.insert(0, 1, '\\');
  if (dir.back() != '\\') dir += '\\';
  dos::checkTextLength(dir);
  return dir;
}

CommandLineRead::CommandLineRead(std::string_view command_tail) {
  try {
    settings_ = splitQuietPrefix(readCommandText(command_tail));
    logo_dir_ = normaliseLogoDir(settings_.logo_dir);
  } catch (const dos::Failure& failure) {
    failure_ = failure.code();
    logo_dir_ = normaliseLogoDir("");
  }
}

const CommandLine& CommandLineRead::settings() const {
  // settings_ may already be filled when normaliseLogoDir raises, so the failure is tested first.
  if (failure_) dos::raiseFailure(*failure_);
  return settings_;
}

}  // namespace rotela::rotation
