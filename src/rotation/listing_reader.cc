#include "rotation/listing_reader.h"

#include <algorithm>
#include <string_view>

#include "dos/dos_error.h"

namespace rotela::rotation {
namespace {

constexpr int kCtrlZ = 26;

// How many bytes at the start of `bytes` are neither CR, NUL nor Ctrl-Z.
std::size_t plainPrefix(std::string_view bytes) {
  std::size_t end = bytes.size();
  for (const char stop : {'\r', '\0', static_cast<char>(kCtrlZ)}) {
    end = std::min(end, bytes.substr(0, end).find(stop));
  }
  return end;
}

}  // namespace

int ListingReader::peek() {
  if (position_ == filled_) {
    if (ended_) return -1;
    filled_ = file_->read(buffer_.data(), buffer_.size());
    position_ = 0;
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[position_]);
}

bool ListingReader::atEnd() {
  const int next = peek();
  return next < 0 || next == kCtrlZ;
}

dos::Text ListingReader::readLine() {
  dos::Text line;
  readLine(line);
  return line;
}

void ListingReader::readLine(dos::Text& line) {
  line.clear();
  bool after_kept_lf = false;
  for (int c = peek(); c >= 0 && c != kCtrlZ; c = peek()) {
    // The bytes up to the next CR, NUL or Ctrl-Z need no rule of their own:
    // they go into the line as one run.
    const std::string_view rest(buffer_.data() + position_, filled_ - position_);
    const std::size_t plain = plainPrefix(rest);
    if (plain > 0) {
      if (plain > listing::kMaxLineBytes - line.size())
        dos::raiseFailure(dos::ErrorCode::illegal_function_call);
      line.append(rest.substr(0, plain));
      after_kept_lf = rest[plain - 1] == '\n';
      position_ += plain;
      continue;
    }
    take();  // a NUL or a CR
    if (c == 0) continue;
    if (!after_kept_lf) {  // a CR that ends the line
      if (peek() == '\n') take();
      break;
    }
    if (line.size() == listing::kMaxLineBytes)
      dos::raiseFailure(dos::ErrorCode::illegal_function_call);
    line += '\r';
    after_kept_lf = false;
  }
}

}  // namespace rotela::rotation
