// Fuzzes the decoders of member data straight, without an archive round them:
// the first byte picks the method (bits 0-2), Implode's flag bits 1 and 2
// (bits 4 and 5) and the size of the pieces (bits 6 and 7), the next two a
// stated size (times 16); the rest is the compressed data. Any input is
// decoded or refused as damaged or cut short, and never makes more than the
// stated size and one run (Reduce, Implode) or its bound (Shrink: 8 KiB a code).
#include <cstdint>
#include <string_view>

#include "archive/member_data.h"

namespace {

constexpr std::uint16_t kMethods[] = {1, 2, 3, 4, 5, 6, 12, 8};
// Shrink makes at most one table string (below 8 KiB) per 9-bit code.
constexpr std::uint64_t kShrinkBytesPerInputByte = 8192;

// The longest run one step can make: Reduce's with factor 1 (7 bits of
// length, one more byte, and 3), longer than Implode's (at most 321).
constexpr std::uint64_t kLongestRunBytes = 127 + 255 + 3;

// Enough of a long output to have seen it work: the rest is more of the same.
constexpr std::uint64_t kEnoughBytes = std::uint64_t{1} << 24;
struct Enough {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rotela::archive;
  if (size < 3) return 0;
  const std::uint16_t method = kMethods[data[0] & 7];
  const auto flags = static_cast<std::uint16_t>((data[0] >> 3) & 6);
  const std::uint64_t stated = (std::uint64_t{data[1]} | std::uint64_t{data[2]} << 8) * 16;
  std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::uint64_t bound = method == 1 ? stream.size() * kShrinkBytesPerInputByte : stated;
  // Pieces of a few sizes, so that codes across their edges are met.
  std::size_t piece_bytes = 1 + (data[0] >> 6);
  const DataPieces in = [&]() {
    const std::string_view piece = stream.substr(0, piece_bytes);
    stream.remove_prefix(piece.size());
    piece_bytes = piece_bytes * 3 + 1;
    return piece;
  };
  std::uint64_t made = 0;
  try {
    decodeMemberData(method, flags, stated, in, [&](std::string_view bytes) {
      made += bytes.size();
      // A step may pass the stated size by one run (the extraction then
      // refuses the data as making more than stated); Deflate and BZip2 end
      // where their data says and are held to no size.
      if (method != 8 && method != 12 && made > bound + kLongestRunBytes) __builtin_trap();
      if (made > kEnoughBytes) throw Enough();
    });
  } catch (const DataError&) {
  } catch (const Enough&) {
  }
  return 0;
}
