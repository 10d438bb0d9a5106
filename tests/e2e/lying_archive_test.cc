// Archives whose directory states another size than a member's data inflates
// to: PKUNZIP writes nothing of such a member, and the rotation leaves WIN.COM
// as it was and says that it was not rebuilt. The listing still shows the
// size that the directory states.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

struct Member {
  std::string name;
  std::string deflated;  // raw deflate data
  std::uint32_t crc = 0;
  std::uint32_t stated_bytes = 0;  // what the headers say it inflates to
};

// Raw deflate of `data` (level 9), ended when `last`, else flushed to a byte
// boundary so that the pieces can follow one another.
std::string deflatePiece(const std::string& data, bool last) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Member honest(const std::string& name, const std::string& data, std::uint32_t stated) {
  return {name, deflatePiece(data, true),
          static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                           static_cast<uInt>(data.size()))),
          stated};
}

// 1 GiB of zeros in about 1 MB: one flushed piece of 1 MiB, 1024 times over.
Member bomb(const std::string& name, std::uint32_t stated) {
  const std::string mebibyte(1 << 20, '\0');
  const std::string piece = deflatePiece(mebibyte, false);
  Member member{name, "", 0, stated};
  const uLong piece_crc = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), 1 << 20);
  for (int i = 0; i < 1024; ++i) {
    member.deflated += piece;
    member.crc = static_cast<std::uint32_t>(crc32_combine(member.crc, piece_crc, 1 << 20));
  }
  member.deflated += deflatePiece("", true);
  return member;
}

std::string zipOf(const std::vector<Member>& members) {
  std::string zip;
  std::string central;
  const auto header = [](std::string& out, const Member& m) {
    put16(out, 20);    // version needed
    put16(out, 0);     // flags
    put16(out, 8);     // deflate
    put16(out, 0);     // time
    put16(out, 0x21);  // 1980-01-01
    put32(out, m.crc);
    put32(out, static_cast<std::uint32_t>(m.deflated.size()));
    put32(out, m.stated_bytes);
    put16(out, static_cast<unsigned>(m.name.size()));
    put16(out, 0);  // extra
  };
  for (const Member& m : members) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    put32(zip, 0x04034b50);
    header(zip, m);
    zip += m.name + m.deflated;
    put32(central, 0x02014b50);
    put16(central, 20);  // made by
    header(central, m);
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += m.name;
  }
  const auto central_at = static_cast<std::uint32_t>(zip.size());
  zip += central;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<unsigned>(members.size()));
  put16(zip, static_cast<unsigned>(members.size()));
  put32(zip, static_cast<std::uint32_t>(central.size()));
  put32(zip, central_at);
  put16(zip, 0);
  return zip;
}

struct LieCase {
  const char* name;
  Member liar;  // A.RLE, installed first: it sorts before B.RLE
  const char* listed_size;
};

std::vector<LieCase> lieCases() {
  return {
      {"OneByteMore", honest("A.RLE", noise(47609, 40), 47608), "  47608"},
      {"ManyBytesMore", honest("A.RLE", noise(200000, 41), 1000), "   1000"},
      {"GibibyteBomb", bomb("A.RLE", 1000), "   1000"},
      {"FewerBytes", honest("A.RLE", noise(3000, 42), 3001), "   3001"},
  };
}

class LyingArchive : public testing::TestWithParam<LieCase> {};

TEST_P(LyingArchive, NothingIsWrittenAndTheRunReportsIt) {
  const LieCase& c = GetParam();
  FaultDrive drive({{"b.rle", noise(2000, 43)}}, 2000, 1000);
  drive.reset(true);
  writeFile(drive.archive(), zipOf({c.liar, honest("B.RLE", noise(2000, 43), 2000)}));
  const DriveState before = drive.state();

  const GroupResult listing =
      runGroup({helperDir() + "/pkunzip", "-v", "\\windows\\rle\\rle"}, drive.runOptions());
  EXPECT_NE(listing.output.find(std::string(c.listed_size)), std::string::npos) << listing.output;

  const GroupResult extract =
      runGroup({helperDir() + "/pkunzip", "\\windows\\rle\\rle", "a.rle"}, drive.runOptions());
  EXPECT_EQ(extract.exit_status, 1);
  EXPECT_NE(extract.output.find("its directory states"), std::string::npos) << extract.output;
  EXPECT_FALSE(exists(drive.path("A.RLE")));

  const GroupResult run = runGroup(drive.rotelaCommand(), drive.runOptions());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("WIN.COM not rebuilt -- A.RLE not installed"), std::string::npos)
      << run.output;
  EXPECT_EQ(drive.state().win_com, before.win_com);
  EXPECT_EQ(drive.state().backup, before.backup);
  EXPECT_FALSE(exists(drive.path("A.RLE")));
  EXPECT_FALSE(exists(drive.path("TEMP.$$$")));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LyingArchive, testing::ValuesIn(lieCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rotela::test
