#include "rotation/listing_reader.h"

#include "host/dos_error.h"

namespace rotela {
namespace {

constexpr int kCtrlZ = 26;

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

Text ListingReader::readLine() {
  Text line;
  bool after_kept_lf = false;
  for (int c = peek(); c >= 0 && c != kCtrlZ; c = peek()) {
    take();
    if (c == 0) continue;
    if (c == '\r' && !after_kept_lf) {
      if (peek() == '\n') take();
      break;
    }
    if (line.size() == kMaxLineBytes) raiseFailure(ErrorCode::illegal_function_call);
    line += static_cast<char>(c);
    after_kept_lf = c == '\n';
  }
  return line;
}

}  // namespace rotela
