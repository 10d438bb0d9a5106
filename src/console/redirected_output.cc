/*
 * Turns console text into bytes on a descriptor and counts the column itself, since a file or pipe
 * has no cursor to ask.
 */
#include "console/redirected_output.h"

#include <string>

#include "dos/file_system.h"
#include "posix/io.h"

namespace rotela::console {

void RedirectedOutput::send(std::string_view bytes) const { posix::writeQuietly(fd_, bytes); }

void RedirectedOutput::write(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char c : text) {
    // CR and LF each become a whole CR LF, so a CR LF pair in the text gives two line ends.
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

}  // namespace rotela::console
