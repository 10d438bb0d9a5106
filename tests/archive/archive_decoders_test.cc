// The decoders of the methods of PKZIP's day: genuine archives against their
// CRC-32s and Info-ZIP's unzip, small streams for the edges (made by the
// test-only encoders or by hand from APPNOTE), and the tools on such members.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <random>

#include "archive/archive_error.h"
#include "archive/listing.h"
#include "archive/member_data.h"
#include "archive/zip_archive.h"
#include "dos/file_system.h"
#include "support/legacy_encoders.h"
#include "support/test_support.h"

namespace rotela::archive {
namespace {

namespace fs = std::filesystem;
using test::BitWriter;

// What a decoder made of `stream`, or the fault it found.
struct Decoded {
  std::string bytes;
  std::optional<DataFault> fault;
};

Decoded decode(std::uint16_t method, std::uint16_t flags, std::uint64_t size_bytes,
               std::string_view stream, std::size_t piece_bytes = 7) {
  Decoded out;
  // Small pieces, so that codes that span two of them are met.
  const DataPieces in = [&]() {
    const std::string_view piece = stream.substr(0, piece_bytes);
    stream.remove_prefix(piece.size());
    return piece;
  };
  try {
    decodeMemberData(method, flags, size_bytes, in,
                     [&](std::string_view bytes) { out.bytes += bytes; });
  } catch (const DataError& error) {
    out.fault = error.fault;
  }
  return out;
}

std::string noise(std::size_t bytes, unsigned seed) {
  std::mt19937 generator(seed);
  std::string out(bytes, '\0');
  // Few distinct bytes, so that strings repeat and the LZW table fills.
  for (char& c : out) c = static_cast<char>('a' + generator() % 12);
  return out;
}

// --- Genuine archives ----------------------------------------------------------

const fs::path kFixtures = fs::path(ROTELA_FIXTURES_DIR) / "legacy-zip";

TEST(LegacyArchives, EveryMemberExtractsWithItsCrcAndMethods1And6AsUnzipMakesThem) {
  if (!fs::is_directory(kFixtures)) GTEST_SKIP() << "no genuine archives in " << kFixtures;
  int members = 0;
  for (const auto& file : fs::directory_iterator(kFixtures)) {
    const std::string path = file.path().string();
    if (file.path().extension() != ".zip" && file.path().extension() != ".ZIP") continue;
    const ZipArchive zip(dos::hostFileName(path), file.path().filename().string());
    for (std::uint64_t index = 0; index < zip.memberCount(); ++index) {
      const MemberRecord member = zip.member(index);
      SCOPED_TRACE(path + " " + member.name);
      std::string bytes;
      // readMember checks the CRC-32 and the size itself.
      EXPECT_NO_THROW(zip.readMember(index, [&](std::string_view piece) { bytes += piece; }));
      EXPECT_EQ(bytes.size(), member.size_bytes);
      EXPECT_EQ(test::crc32Of(bytes), member.crc);
      ++members;
      if (member.method != 1 && member.method != 6) continue;
      const test::ProcessResult unzip =
          test::runProcess({test::hostProgram("unzip", "unzip"), "-p", path, member.name}, {});
      ASSERT_EQ(unzip.exit_status, 0);
      EXPECT_EQ(bytes, unzip.output);
    }
  }
  EXPECT_GT(members, 0);
}

// --- Shrink --------------------------------------------------------------------

TEST(Unshrink, RoundTripsThroughEveryCodeSizeAndClear) {
  struct Case {
    const char* label;
    std::string data;
    std::size_t clear_after_codes;
  };
  const Case cases[] = {
      {"one byte", "x", 0},
      {"a code that refers to itself (KwKwK)", std::string(5000, 'a'), 0},
      {"codes of 9 to 13 bits and full tables cleared", noise(120000, 1), 0},
      {"a partial clear early, its codes used again", test::sampleText(6000, 2), 300},
      {"a partial clear before a KwKwK", "ab" + std::string(3000, 'b'), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string stream = test::shrink(c.data, c.clear_after_codes);
    const Decoded out = decode(1, 0, c.data.size(), stream);
    EXPECT_FALSE(out.fault);
    EXPECT_TRUE(out.bytes == c.data) << out.bytes.size() << " of " << c.data.size() << " bytes";
  }
}

TEST(Unshrink, RefusesCodesItNeverMade) {
  const auto codes = [](std::initializer_list<std::uint32_t> values) {
    BitWriter bits;
    for (const std::uint32_t value : values) bits.put(value, 9);
    return bits.bytes();
  };
  struct Case {
    const char* label;
    std::string stream;
    std::optional<DataFault> fault;
  };
  const Case cases[] = {
      {"a first code past the bytes", codes({300}), DataFault::damaged},
      {"a code beyond the next free one", codes({'a', 'b', 260}), DataFault::damaged},
      {"256 then neither 1 nor 2", codes({'a', 256, 3}), DataFault::damaged},
      {"256 at the very end", codes({'a', 256}), DataFault::cut_short},
      {"the next free code: KwKwK", codes({'a', 257}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(decode(1, 0, 3, c.stream).fault, c.fault);
  }
  EXPECT_EQ(decode(1, 0, 3, codes({'a', 257})).bytes, "aaa");
}

// --- Reduce --------------------------------------------------------------------

TEST(Unreduce, ExpandsEscapesRunsAndFollowersForEachFactor) {
  const std::string dle(1, '\x90');
  struct Case {
    const char* label;
    int factor;
    std::string intermediate;  // what the follower sets decode to
    std::string expected;
    std::vector<std::pair<std::uint8_t, std::string>> sets;
  };
  const Case cases[] = {
      {"DLE then 0 is DLE itself", 1, "a" + dle + std::string(1, '\0') + "b", "a" + dle + "b", {}},
      {"a run of 4 at distance 3", 1, "abc" + dle + "\x01\x02", "abcabca", {}},
      {"a run before the start is zeros",
       2,
       "ab" + dle + "\x02\x09",
       "ab" + std::string(5, '\0'),
       {}},
      // Factor 3: low 5 bits 31 take a length byte more; top 3 bits are distance / 256.
      {"a long run, its distance's high bits",
       3,
       "xy" + dle + "\x3F\x05\x01",
       "xy" + std::string(1 + 31 + 5 + 3 - 1, '\0'),
       {}},
      {"factor 4 run", 4, "abcd" + dle + "\x01\x03", "abcdabcd", {}},
      {"followers, a set of one included", 4, "abababab", "abababab", {{'a', "b"}, {'b', "xa"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Decoded out = decode(static_cast<std::uint16_t>(c.factor + 1), 0, c.expected.size(),
                               test::reduced(c.sets, c.intermediate));
    EXPECT_FALSE(out.fault);
    EXPECT_EQ(out.bytes, c.expected);
  }
}

TEST(Unreduce, RefusesBadSetsAndCutData) {
  BitWriter too_many;
  too_many.put(33, 6);
  const std::string good = test::reduced({{'a', "bc"}}, "abcabc");
  BitWriter past_the_set;
  for (int byte = 255; byte >= 0; --byte) {
    past_the_set.put(byte == 'a' ? 3 : 0, 6);
    if (byte == 'a') {
      for (const char c : std::string("xyz")) past_the_set.put(static_cast<unsigned char>(c), 8);
    }
  }
  past_the_set.put('a', 8);
  past_the_set.put(0, 1);
  past_the_set.put(3, 2);  // index 3 of a set of 3
  EXPECT_EQ(decode(2, 0, 5, too_many.bytes()).fault, DataFault::damaged);
  EXPECT_EQ(decode(2, 0, 5, past_the_set.bytes()).fault, DataFault::damaged);
  EXPECT_EQ(decode(2, 0, 6, good.substr(0, good.size() - 2)).fault, DataFault::cut_short);
}

// --- Implode -------------------------------------------------------------------

TEST(Explode, RoundTripsEachDictionaryAndTreeCount) {
  const std::string text = test::sampleText(30000, 3);
  // Pairs of bytes repeat: matches of 2 where there is no literal tree.
  const std::string pairs = noise(3000, 4);
  // Runs longer than 63 + the minimum take the length byte; zeros at distance 1.
  const std::string runs = std::string(1000, '\0') + "ab" + std::string(700, 'c');
  for (const std::uint16_t flags : {0, 2, 4, 6}) {
    for (const bool flat : {false, true}) {
      for (const std::string* data : {&text, &pairs, &runs}) {
        SCOPED_TRACE("flags " + std::to_string(flags) + (flat ? ", flat trees" : ""));
        const Decoded out = decode(6, flags, data->size(), test::implode(*data, flags, flat));
        EXPECT_FALSE(out.fault);
        EXPECT_TRUE(out.bytes == *data);
      }
    }
  }
}

TEST(Explode, ReadsMinimumMatchAndTheZerosBeforeTheStartAsWritten) {
  // By hand: flat trees (lengths 6 and distances 6, literals 8): each code is
  // the value's bits, top first, of its ones' complement.
  const auto flatCode = [](std::uint32_t value, int bits) {
    const std::uint32_t code = ((1u << bits) - 1) - value;
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < bits; ++bit) reversed |= ((code >> (bits - 1 - bit)) & 1u) << bit;
    return reversed;
  };
  for (const bool literal_tree : {false, true}) {
    SCOPED_TRACE(literal_tree ? "literal tree: minimum 3" : "no literal tree: minimum 2");
    std::string stream;
    if (literal_tree) stream += std::string("\x0F") + std::string(16, '\xF7');
    stream += std::string("\x03") + std::string(4, '\xF5');  // 64 codes of 6 bits
    stream += std::string("\x03") + std::string(4, '\xF5');
    BitWriter bits;
    bits.put(1, 1);
    if (literal_tree) {
      bits.put(flatCode('A', 8), 8);
    } else {
      bits.put('A', 8);
    }
    // Distance 3 (before the start: zeros), length code 0.
    bits.put(0, 1);
    bits.put(2, 6);
    bits.put(flatCode(0, 6), 6);
    bits.put(flatCode(0, 6), 6);
    const std::string expected = literal_tree ? std::string("A\0\0A", 4) : std::string("A\0\0", 3);
    const Decoded out = decode(6, literal_tree ? 4 : 0, expected.size(), stream + bits.bytes());
    EXPECT_FALSE(out.fault);
    EXPECT_EQ(out.bytes, expected);
  }
}

TEST(Explode, RefusesBadTreesAndCutData) {
  const std::string data = test::sampleText(5000, 5);
  const std::string good = test::implode(data, 6);
  // Two codes of 1 bit and one more: more codes than room for them.
  const std::string oversubscribed = std::string("\x01\x10\x00\x03\xF5\xF5\xF5\xF5", 8);
  const std::string too_few = std::string("\x00\x05", 2);  // 1 value of 64
  std::string corrupt = good;
  corrupt[0] = '\x00';  // a literal tree of one run
  // 63 codes of 7 bits, then one of 1 bit that would begin like some of them.
  const std::string overlapping =
      std::string("\x04\x00\xF6\xF6\xF6\xE6\x03\xF5\xF5\xF5\xF5\xFF\xFF", 13);
  EXPECT_EQ(decode(6, 0, 10, oversubscribed).fault, DataFault::damaged);
  EXPECT_EQ(decode(6, 0, 10, overlapping).fault, DataFault::damaged);
  EXPECT_EQ(decode(6, 0, 10, too_few).fault, DataFault::damaged);
  EXPECT_TRUE(decode(6, 6, data.size(), corrupt).fault);
  EXPECT_EQ(decode(6, 6, data.size(), good.substr(0, good.size() / 2)).fault, DataFault::cut_short);
  // A size claimed far beyond the data ends where the data ends, in bounded memory.
  EXPECT_EQ(decode(6, 6, std::uint64_t{1} << 32, good).fault, DataFault::cut_short);
}

// --- BZip2 ---------------------------------------------------------------------

TEST(BZip2, DecodesAndRefusesDamage) {
  const std::string data = test::sampleText(200000, 6);
  const std::string stream = test::bzip2(data);
  EXPECT_EQ(decode(12, 0, data.size(), stream, 4096).bytes, data);
  std::string corrupt = stream;
  corrupt[20] = static_cast<char>(corrupt[20] ^ 0x55);
  EXPECT_TRUE(decode(12, 0, data.size(), corrupt, 4096).fault);
  EXPECT_EQ(decode(12, 0, data.size(), stream.substr(0, stream.size() / 2), 4096).fault,
            DataFault::cut_short);
}

}  // namespace
}  // namespace rotela::archive
