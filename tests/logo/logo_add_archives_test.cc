// rotela-logo add on archives that the rotation reads but minizip's writer
// cannot take as they are: a name holding a NUL is kept byte for byte, and an
// end record that counts fewer entries than the directory holds is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace rotela::test {
namespace {

class LogoAddArchives : public testing::Test {
 protected:
  LogoAddArchives() {
    writeFile(sources_ / "a.rle", std::string(100, 'a'));
    writeFile(sources_ / "bXc.rle", std::string(200, 'b'));
    EXPECT_EQ(runProcess({hostProgram("zip", "zip"), "-q", "-X", archive(), "a.rle", "bXc.rle"},
                         {sources_.path(), {}, ""})
                  .exit_status,
              0);
    EXPECT_EQ(runProcess({"/usr/bin/python3", ROTELA_LOGO_ORACLE, "draw", pictures_.path()}, {})
                  .exit_status,
              0);
  }
  [[nodiscard]] std::string archive() const { return dir_ / "RLE.ZIP"; }
  ProcessResult add() {
    return runProcess({binaryDir() + "/rotela-logo", "add", archive(), pictures_ / "flat.gif"},
                      {dir_.path(), {}, ""});
  }
  // The archive's bytes with every `from` turned into `to`.
  void replaceInArchive(const std::string& from, const std::string& to) {
    std::string bytes = readFile(archive()).value();
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
      bytes.replace(at, from.size(), to);
    writeFile(archive(), bytes);
  }

  TempDir dir_, sources_, pictures_;
};

TEST_F(LogoAddArchives, NameWithANulIsKeptAsItIs) {
  const std::string name("b\0c.rle", 7);
  replaceInArchive("bXc.rle", name);
  // The member's local header and data, up to the directory (it is the last member).
  const std::string before = readFile(archive()).value();
  const std::size_t local = before.find(name) - 30;
  const std::string member = before.substr(local, before.find("PK\x01\x02", local) - local);
  const ProcessResult added = add();
  ASSERT_EQ(added.exit_status, 0) << added.errors;
  const std::string bytes = readFile(archive()).value();
  const std::size_t copied = bytes.find(member);
  ASSERT_NE(copied, std::string::npos);
  EXPECT_NE(bytes.find(name, copied + member.size()), std::string::npos);  // in the directory
  const ProcessResult test = runProcess({hostProgram("unzip", "unzip"), "-tq", archive()}, {});
  EXPECT_EQ(test.exit_status, 0) << test.output;
}

TEST_F(LogoAddArchives, EndRecordCountingTooFewIsRefusedUnchanged) {
  const std::string record("PK\x05\x06", 4);
  for (const char count : {'\x01', '\x00'}) {
    SCOPED_TRACE(static_cast<int>(count));
    std::string bytes = readFile(archive()).value();
    const std::size_t at = bytes.rfind(record);
    bytes[at + 8] = bytes[at + 10] = count;
    writeFile(archive(), bytes);
    const ProcessResult added = add();
    EXPECT_EQ(added.exit_status, 1);
    EXPECT_NE(added.errors.find("counts fewer entries than its directory holds"), std::string::npos)
        << added.errors;
    EXPECT_EQ(readFile(archive()), bytes);
    EXPECT_FALSE(exists(dir_ / "FLAT.RLE"));
  }
}

}  // namespace
}  // namespace rotela::test
