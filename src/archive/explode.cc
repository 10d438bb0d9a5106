// Implode: literals and (distance, length) pairs into a 4 or 8 KiB
// dictionary, coded with Shannon-Fano trees that lead the data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/bit_input.h"
#include "archive/member_data.h"
#include "archive/output_window.h"

namespace rotela::archive {
namespace {

constexpr std::uint16_t kEightKFlag = 0x0002;
constexpr std::uint16_t kThreeTreesFlag = 0x0004;
constexpr int kMaxCodeBits = 16;

[[noreturn]] void damaged() { throw DataError{DataFault::damaged}; }

// A Shannon-Fano tree as tables indexed by the next bits of the data (the
// first in the lowest bit): a first table of up to 10 bits, each entry a value
// and its code's length, or for longer codes the place and width of a second
// table that the bits after the first 10 index.
class Tree {
 public:
  /// Reads the tree of `values` (64 or 256) codes: a count of bytes less one,
  /// then bytes that each give a run of values (high 4 bits, less one) and
  /// their code length (low 4 bits, less one).
  Tree(BitInput& bits, std::size_t values) {
    std::vector<std::uint8_t> lengths;
    lengths.reserve(values);
    const std::uint32_t bytes = bits.take(8) + 1;
    for (std::uint32_t i = 0; i < bytes; ++i) {
      const std::uint32_t byte = bits.take(8);
      const std::uint32_t run = (byte >> 4) + 1;
      if (lengths.size() + run > values) damaged();
      lengths.insert(lengths.end(), run, static_cast<std::uint8_t>((byte & 15) + 1));
    }
    if (lengths.size() != values) damaged();
    build(lengths);
  }

  /// The next value; the data is damaged where no code matches.
  [[gnu::always_inline]] std::uint32_t read(BitInput& bits) const {
    Entry entry = first_[bits.peek(first_bits_)];
    if (entry.kind == Kind::second) {
      const int width = first_bits_ + entry.length;
      entry = second_[entry.value + (bits.peek(width) >> first_bits_)];
    }
    if (entry.kind != Kind::value) damaged();
    bits.skip(entry.length);
    return entry.value;
  }

 private:
  enum class Kind : std::uint8_t { none, value, second };
  struct Entry {
    std::uint16_t value = 0;  // or where the second table starts
    std::uint8_t length = 0;  // or the second table's width in bits
    Kind kind = Kind::none;
  };
  struct Code {
    std::uint32_t bits;  // first bit lowest
    int length;
  };
  static constexpr int kFirstBits = 10;

  // The codes as they are made from the lengths: the values sorted by length
  // (ties in their order), the longest given 0, each shorter one above the
  // last by the last one's share of 2^16; the code is read from its top bit.
  static std::vector<Code> codes(const std::vector<std::uint8_t>& lengths) {
    std::vector<std::uint16_t> order(lengths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return lengths[a] < lengths[b]; });
    std::vector<Code> out(lengths.size());
    std::uint32_t code = 0;
    std::uint32_t step = 0;
    for (std::size_t i = order.size(); i-- > 0;) {
      code += step;
      const int length = lengths[order[i]];
      step = 1u << (kMaxCodeBits - length);
      // More codes than there is room for, or one that begins like a longer
      // one (where the longer ones leave a shorter one no whole place).
      if (code + step > (1u << kMaxCodeBits) || code % step != 0) damaged();
      std::uint32_t reversed = 0;
      for (int bit = 0; bit < length; ++bit) {
        reversed |= ((code >> (kMaxCodeBits - 1 - bit)) & 1u) << bit;
      }
      out[order[i]] = {reversed, length};
    }
    return out;
  }

  void build(const std::vector<std::uint8_t>& lengths) {
    const std::vector<Code> made = codes(lengths);
    first_bits_ = std::min<int>(kFirstBits, *std::max_element(lengths.begin(), lengths.end()));
    first_.assign(std::size_t{1} << first_bits_, Entry{});
    const std::uint32_t first_mask = (1u << first_bits_) - 1;
    // The width of the second table under each first entry: its longest code's rest.
    for (const Code& code : made) {
      if (code.length <= first_bits_) continue;
      Entry& entry = first_[code.bits & first_mask];
      entry.kind = Kind::second;
      entry.length = std::max<std::uint8_t>(entry.length,
                                            static_cast<std::uint8_t>(code.length - first_bits_));
    }
    for (Entry& entry : first_) {
      if (entry.kind != Kind::second) continue;
      entry.value = static_cast<std::uint16_t>(second_.size());
      second_.resize(second_.size() + (std::size_t{1} << entry.length));
    }
    for (std::size_t value = 0; value < made.size(); ++value) {
      const Code& code = made[value];
      const Entry filled{static_cast<std::uint16_t>(value), static_cast<std::uint8_t>(code.length),
                         Kind::value};
      if (code.length <= first_bits_) {
        for (std::uint32_t at = code.bits; at < first_.size(); at += 1u << code.length) {
          first_[at] = filled;
        }
        continue;
      }
      const Entry& head = first_[code.bits & first_mask];
      if (head.kind != Kind::second) damaged();  // a shorter code took its place: no prefix code
      const std::uint32_t size = 1u << head.length;
      const int rest = code.length - first_bits_;
      for (std::uint32_t at = code.bits >> first_bits_; at < size; at += 1u << rest) {
        second_[head.value + at] = filled;
      }
    }
  }

  std::vector<Entry> first_;
  std::vector<Entry> second_;
  int first_bits_ = 0;
};

}  // namespace

void explode(std::uint16_t flags, std::uint64_t size_bytes, const DataPieces& in,
             const DataSink& sink) {
  BitInput bits(in);
  OutputWindow out(sink);
  const bool literal_tree = (flags & kThreeTreesFlag) != 0;
  const int low_distance_bits = (flags & kEightKFlag) != 0 ? 7 : 6;
  const std::uint32_t minimum_match = literal_tree ? 3 : 2;
  std::optional<Tree> literals;
  if (literal_tree) literals.emplace(bits, 256);
  const Tree lengths(bits, 64);
  const Tree distances(bits, 64);
  while (out.made() < size_bytes) {
    out.pass();
    if (bits.take(1) != 0) {
      out.put(static_cast<std::uint8_t>(literals ? literals->read(bits) : bits.take(8)));
      continue;
    }
    const std::uint32_t low = bits.take(low_distance_bits);
    const std::uint32_t distance = (distances.read(bits) << low_distance_bits) | low;
    std::uint32_t length = lengths.read(bits) + minimum_match;
    if (length == 63 + minimum_match) length += bits.take(8);
    out.copy(distance + 1, length);
  }
  out.flush();
}

}  // namespace rotela::archive
