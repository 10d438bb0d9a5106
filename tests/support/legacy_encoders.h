// Test-only encoders for the methods PKZIP 1.x wrote, from APPNOTE's
// description, so that tests and the benchmark can make such data at will;
// and a ZIP archive put together from members as they are stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rotela::test {

/// Bits packed into bytes, least significant bit of each byte first.
class BitWriter {
 public:
  void put(std::uint32_t value, int count);
  /// The bytes, the last one padded with zero bits.
  [[nodiscard]] std::string bytes() const;

 private:
  std::string bytes_;
  int used_ = 8;  // bits used of the last byte
};

/// `data` shrunk: LZW codes that grow from 9 to 13 bits, each step announced;
/// a full table is cleared of its leaves. With `clear_after_codes` > 0, a
/// partial clear is also sent after that many codes.
[[nodiscard]] std::string shrink(std::string_view data, std::size_t clear_after_codes = 0);

/// `data` imploded as general-purpose `flags` bits 1 and 2 say (8K
/// dictionary, literal tree); the trees fit the data's counts, or with `flat`
/// give every value a code of one length.
[[nodiscard]] std::string implode(std::string_view data, std::uint16_t flags, bool flat = false);

/// `bytes` reduced by hand: empty follower sets but for `sets` (a byte and
/// its followers), then `bytes` as the probabilistic stage codes them (no
/// runs: a DLE in them is a run's start).
[[nodiscard]] std::string reduced(const std::vector<std::pair<std::uint8_t, std::string>>& sets,
                                  std::string_view bytes);

/// `data` in BZip2, by libbz2.
[[nodiscard]] std::string bzip2(std::string data);

/// Text of `bytes` bytes made of a few words, different for each `seed`.
[[nodiscard]] std::string sampleText(std::size_t bytes, unsigned seed);

/// A member as stored: its data compressed already.
struct StoredMember {
  std::string name;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::string data;
  std::uint32_t crc = 0;
  std::uint32_t size_bytes = 0;
};

/// The CRC-32 of `bytes`.
[[nodiscard]] std::uint32_t crc32Of(std::string_view bytes);

/// An archive of `members`, in order, without comment.
[[nodiscard]] std::string zipOf(const std::vector<StoredMember>& members);

}  // namespace rotela::test
