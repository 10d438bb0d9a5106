#include "archive/tool_output.h"

#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"

namespace rotela {
namespace {

// A listing of many members goes out in blocks of this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

ToolOutput::ToolOutput(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

ToolOutput::~ToolOutput() { flush(); }

void ToolOutput::line(std::string_view text) {
  held_ += terminal_ ? cp437ToUtf8(text) : std::string(text);
  held_ += "\r\n";
  if (held_.size() >= kBlockBytes) flush();
}

void ToolOutput::flush() {
  std::string_view bytes = held_;
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  held_.clear();
}

}  // namespace rotela
