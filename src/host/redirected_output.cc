/*
 * Passes console text to a descriptor with its bytes unchanged except for line ends, keeping count
 * of the column.
 */
#include "host/redirected_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace rotela {

void RedirectedOutput::send(std::string_view bytes) const {
  // Nothing is held back, and a write that fails is ignored.
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void RedirectedOutput::write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char c : text) {
    // CR and LF each become a whole line end, so a CR LF pair in the text gives two.
    if (c == '\n' || c == '\r') {
      bytes += "\r\n";
      column_ = 0;
    } else {
      bytes += c;
      ++column_;
    }
  }
  send(bytes);
}

void RedirectedOutput::lineEnd() {
  send("\r\n");
  column_ = 0;
}

}  // namespace rotela
