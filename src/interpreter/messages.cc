#include "interpreter/messages.h"

#include "dos/cp437.h"
#include "dos/file_system.h"
#include "posix/files.h"

namespace rotela::interpreter {

Text dosMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::file_not_found: return "File not found";
    case ErrorCode::path_not_found: return "Path not found";
    case ErrorCode::path_file_access_error:
    case ErrorCode::permission_denied: return "Access denied";
    case ErrorCode::disk_full: return "Insufficient disk space";
    case ErrorCode::device_unavailable: return "Invalid drive specification";
    case ErrorCode::too_many_files: return "Too many files open";
    default: return Text(errorMessage(code));
  }
}

void writeText(int fd, std::string_view text) {
  if (posix::isTerminal(fd)) {
    writeAll(fd, cp437ToUtf8(text));
  } else {
    writeAll(fd, text);
  }
}

void writeLine(int fd, std::string_view text) {
  Text line(text);
  line += "\r\n";
  writeText(fd, line);
}

}  // namespace rotela::interpreter
