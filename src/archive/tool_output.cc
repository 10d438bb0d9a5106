#include "archive/tool_output.h"

#include "dos/cp437.h"
#include "dos/file_system.h"
#include "posix/files.h"
#include "posix/io.h"

namespace rotela::archive {
namespace {

// A listing of many members goes out in blocks of this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

ToolOutput::ToolOutput(int fd) : fd_(fd), terminal_(posix::isTerminal(fd)) {}

ToolOutput::~ToolOutput() { flush(); }

void ToolOutput::line(std::string_view text) {
  // Whole or not at all: a line cut short by a lack of memory would run
  // into the tool's message for it.
  const std::string shown = terminal_ ? dos::cp437ToUtf8(text) : std::string(text);
  held_.reserve(held_.size() + shown.size() + 2);
  held_ += shown;
  held_ += "\r\n";
  if (held_.size() >= kBlockBytes) flush();
}

void ToolOutput::flush() {
  posix::writeQuietly(fd_, held_);
  held_.clear();
}

}  // namespace rotela::archive
