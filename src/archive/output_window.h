// The bytes a decoder makes, kept in a window for its back-references and
// handed to the sink half a window at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "archive/member_data.h"

namespace rotela::archive {

class OutputWindow {
 public:
  /// Room for back-references of up to 16 KiB, beside what awaits the sink.
  explicit OutputWindow(const DataSink& sink) : sink_(sink), bytes_(kBytes, 0) {}

  void put(std::uint8_t byte) { bytes_[made_++ & kMask] = byte; }
  /// Copies `length` bytes from `distance` (1 to 16 KiB) back; before the
  /// start of the output they are zeros (the window starts zeroed, and no
  /// such place is written until the output has passed it).
  void copy(std::uint32_t distance, std::uint32_t length) {
    const std::uint64_t to = made_ & kMask;
    const std::uint64_t from = (made_ - distance) & kMask;
    if (from < to && to + length <= kBytes) {
      // Neither end wraps: the bytes repeat with the distance as their period,
      // so each copy can take all that lies between the two ends.
      std::uint8_t* out = bytes_.data() + to;
      const std::uint8_t* in = bytes_.data() + from;
      std::uint32_t gap = distance;
      for (std::uint32_t left = length; left > 0;) {
        const std::uint32_t piece = std::min(gap, left);
        std::memcpy(out, in, piece);
        out += piece;
        left -= piece;
        gap += piece;
      }
      made_ += length;
      return;
    }
    std::uint64_t at = made_ - distance;
    for (std::uint32_t i = 0; i < length; ++i) bytes_[made_++ & kMask] = bytes_[at++ & kMask];
  }
  /// The byte `distance` back (1 to 16 KiB).
  [[nodiscard]] std::uint8_t back(std::uint32_t distance) const {
    return bytes_[(made_ - distance) & kMask];
  }
  [[nodiscard]] std::uint64_t made() const { return made_; }
  /// Hands out what is waiting once half the window waits; call between steps
  /// that each make fewer than 16 KiB.
  void pass() {
    if (made_ - passed_ >= kBytes / 2) flush();
  }
  /// Hands out all that waits.
  void flush() {
    while (passed_ < made_) {
      const std::uint64_t at = passed_ & kMask;
      const std::uint64_t length = std::min<std::uint64_t>(made_ - passed_, kBytes - at);
      sink_(std::string_view(reinterpret_cast<const char*>(bytes_.data()) + at, length));
      passed_ += length;
    }
  }

 private:
  static constexpr std::uint64_t kBytes = 64 * 1024;
  static constexpr std::uint64_t kMask = kBytes - 1;
  const DataSink& sink_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t made_ = 0;
  std::uint64_t passed_ = 0;
};

}  // namespace rotela::archive
