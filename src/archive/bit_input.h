// Bits of compressed data, least significant bit of each byte first, as
// Shrink, Reduce and Implode pack them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "archive/member_data.h"

namespace rotela::archive {

class BitInput {
 public:
  explicit BitInput(const DataPieces& in) : in_(in) {}

  /// The next `count` (at most 32) bits, without taking them; zeros past the data's end.
  [[nodiscard]] std::uint32_t peek(int count) {
    if (held_ < count) refill();
    return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
  }
  /// Takes `count` bits; the data cut short when fewer are left.
  void skip(int count) {
    if (held_ < count) {
      refill();
      if (held_ < count) throw DataError{DataFault::cut_short};
    }
    bits_ >>= count;
    held_ -= count;
  }
  /// Takes and gives the next `count` (at most 32) bits.
  [[nodiscard]] std::uint32_t take(int count) {
    const std::uint32_t value = peek(count);
    skip(count);
    return value;
  }
  /// Whether at least `count` bits are left.
  [[nodiscard]] bool holds(int count) {
    if (held_ < count) refill();
    return held_ >= count;
  }

 private:
  void refill() {
    if (end_ - at_ >= 8) {
      // Eight bytes at once: as many whole ones as there is room for are taken.
      std::uint64_t word = 0;
      std::memcpy(&word, at_, sizeof word);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      const int bytes = (63 - held_) >> 3;
      const int held = held_ + bytes * 8;  // at most 63
      bits_ = (bits_ | word << held_) & ((std::uint64_t{1} << held) - 1);
      at_ += bytes;
      held_ = held;
      return;
    }
    while (held_ <= 56) {
      if (at_ == end_) {
        if (ended_) return;
        const std::string_view piece = in_();
        if (piece.empty()) {
          ended_ = true;
          return;
        }
        at_ = reinterpret_cast<const unsigned char*>(piece.data());
        end_ = at_ + piece.size();
      }
      bits_ |= std::uint64_t{*at_++} << held_;
      held_ += 8;
    }
  }

  const DataPieces& in_;
  const unsigned char* at_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t bits_ = 0;
  int held_ = 0;
  bool ended_ = false;
};

}  // namespace rotela::archive
