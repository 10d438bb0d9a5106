// Reduce: bytes drawn from each byte's set of likely followers, then runs of
// earlier output marked with DLE (144), their length and distance split as
// the compression factor (1 to 4) says.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "archive/bit_input.h"
#include "archive/member_data.h"
#include "archive/output_window.h"

namespace rotela::archive {
namespace {

constexpr std::uint8_t kDle = 144;
constexpr std::uint32_t kMaxFollowers = 32;

struct FollowerSet {
  std::array<std::uint8_t, kMaxFollowers> bytes{};
  std::uint32_t count = 0;
  int index_bits = 0;  // the fewest bits that hold count - 1, and at least one
};

// The sets come first, for byte 255 down to byte 0.
std::array<FollowerSet, 256> readFollowerSets(BitInput& bits) {
  std::array<FollowerSet, 256> sets{};
  for (int byte = 255; byte >= 0; --byte) {
    FollowerSet& set = sets[static_cast<std::size_t>(byte)];
    set.count = bits.take(6);
    if (set.count > kMaxFollowers) throw DataError{DataFault::damaged};
    for (std::uint32_t i = 0; i < set.count; ++i)
      set.bytes[i] = static_cast<std::uint8_t>(bits.take(8));
    // A set of one still takes a bit for its index: zero bits hold no number.
    set.index_bits = std::max(1, static_cast<int>(std::bit_width(set.count - 1)));
  }
  return sets;
}

}  // namespace

void unreduce(int factor, std::uint64_t size_bytes, const DataPieces& in, const DataSink& sink) {
  BitInput bits(in);
  OutputWindow out(sink);
  const std::array<FollowerSet, 256> sets = readFollowerSets(bits);
  const std::uint32_t length_mask = 0x7Fu >> (factor - 1);
  enum class State { plain, after_dle, more_length, distance } state = State::plain;
  std::uint32_t marker = 0;
  std::uint32_t length = 0;
  std::uint8_t last = 0;
  while (out.made() < size_bytes) {
    const FollowerSet& set = sets[last];
    std::uint8_t byte = 0;
    if (set.count == 0 || bits.take(1) != 0) {
      byte = static_cast<std::uint8_t>(bits.take(8));
    } else {
      const std::uint32_t index = bits.take(set.index_bits);
      if (index >= set.count) throw DataError{DataFault::damaged};
      byte = set.bytes[index];
    }
    last = byte;
    switch (state) {
      case State::plain:
        if (byte == kDle) {
          state = State::after_dle;
        } else {
          out.put(byte);
        }
        break;
      case State::after_dle:
        if (byte == 0) {
          out.put(kDle);
          state = State::plain;
        } else {
          marker = byte;
          length = byte & length_mask;
          state = length == length_mask ? State::more_length : State::distance;
        }
        break;
      case State::more_length:
        length += byte;
        state = State::distance;
        break;
      case State::distance: {
        const std::uint32_t distance = (marker >> (8 - factor)) * 256 + byte + 1;
        out.copy(distance, length + 3);
        state = State::plain;
        break;
      }
    }
    out.pass();
  }
  out.flush();
}

}  // namespace rotela::archive
