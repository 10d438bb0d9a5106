/*
 * Turns failure codes into the interpreter's wording and writes text in the form its target needs:
 * UTF-8 on a terminal, the unchanged bytes elsewhere.
 */
#include "interpreter/messages.h"

#include "dos/cp437.h"
#include "dos/file_system.h"
#include "posix/files.h"

namespace rotela::interpreter {

dos::Text dosMessage(dos::ErrorCode code) {
  switch (code) {
    case dos::ErrorCode::file_not_found: return "File not found";
    case dos::ErrorCode::path_not_found: return "Path not found";
    case dos::ErrorCode::path_file_access_error:
    case dos::ErrorCode::permission_denied: return "Access denied";
    case dos::ErrorCode::disk_full: return "Insufficient disk space";
    case dos::ErrorCode::device_unavailable: return "Invalid drive specification";
    case dos::ErrorCode::too_many_files: return "Too many files open";
    // Codes without a wording of their own here take the text of dos::errorMessage.
    default: return dos::Text(dos::errorMessage(code));
  }
}

void writeText(int fd, std::string_view text) {
  if (posix::isTerminal(fd)) {
    dos::writeAll(fd, dos::cp437ToUtf8(text));
  } else {
    dos::writeAll(fd, text);
  }
}

void writeLine(int fd, std::string_view text) {
  // Joined first so that text and line end go out in one writeText call.
  dos::Text line(text);
  line += "\r\n";
  writeText(fd, line);
}

}  // namespace rotela::interpreter
