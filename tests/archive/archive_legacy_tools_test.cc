// PKUNZIP, PKZIP and rotela-logo as programs on members of the methods of
// PKZIP's day, made by the test-only encoders.
#include <gtest/gtest.h>

#include <filesystem>

#include "listing/listing_format.h"
#include "support/legacy_encoders.h"
#include "support/test_support.h"

namespace rotela::archive {
namespace {

namespace fs = std::filesystem;

// A drive whose WORK folder is the current directory, the archive in \LOGOS.
class LegacyTools : public ::testing::Test {
 protected:
  // Both folders must exist before a test starts: WORK is the directory each program is started
  // in, and LOGOS is where the tests write the archive.
  void SetUp() override { fs::create_directories(drive + "/LOGOS"), fs::create_directories(work); }

  // The program goes in front of its arguments. DOSDRIVE_C points at the temporary C folder, so
  // \LOGOS\OLD in a DOS argument and the host's `path` are the same archive.
  test::ProcessResult tool(const std::string& program, std::vector<std::string> args,
                           const std::string& input = "") {
    args.insert(args.begin(), program);
    test::ProcessOptions options;
    options.working_dir = work;
    options.env["DOSDRIVE_C"] = drive;
    options.input = input;
    return test::runProcess(args, options);
  }
  test::ProcessResult pkunzip(const std::vector<std::string>& args) {
    return tool(test::helperDir() + "/pkunzip", args);
  }

  // Each member's method, flags, CRC-32 and stored bytes, as Python's zipfile finds them.
  std::string rawView() {
    // The data is found through the local header, whose name and extra lengths stand at bytes 26
    // to 29 and may differ from the directory's. It begins at header_offset + 30 + n + m. The
    // bytes are hashed as stored and never decoded, so methods that zipfile cannot unpack are
    // compared as well.
    return test::runProcess({test::hostProgram("python3", "python3"), "-c", R"(
import hashlib, sys, zipfile, struct
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], 'rb') as f:
    for i in z.infolist():
        f.seek(i.header_offset)
        n, m = struct.unpack('<HH', f.read(30)[26:30])
        f.seek(i.header_offset + 30 + n + m)
        data = hashlib.sha256(f.read(i.compress_size)).hexdigest()
        print(i.filename, i.compress_type, i.flag_bits, i.CRC, i.file_size, data)
)",
                             path},
                            {})
        .output;
  }

  // The order matters: members are initialised as declared, and drive, work and path are each
  // built from one above them.
  test::TempDir root;
  std::string drive = root / "C";
  std::string work = drive + "/WORK";
  std::string path = drive + "/LOGOS/OLD.ZIP";
};

// The CRC-32 and size are those of the plain data, whatever the method, so a test can damage the
// stream afterwards and leave the header's claims as they were. The flags go to the encoder too,
// which keeps an Imploded stream in step with the flags in its header. A method not handled here
// would get an empty stream.
test::StoredMember member(const std::string& name, std::uint16_t method, std::uint16_t flags,
                          const std::string& data) {
  std::string stream;
  if (method == 1) stream = test::shrink(data);
  if (method == 6) stream = test::implode(data, flags);
  if (method == 12) stream = test::bzip2(data);
  if (method == 2) stream = test::reduced({}, data);  // plain bytes, no DLE in them
  return {
      name, method, flags, stream, test::crc32Of(data), static_cast<std::uint32_t>(data.size())};
}

TEST_F(LegacyTools, DamagedOrOverclaimingMembersAreRefusedByNameAndMethodWithNothingWritten) {
  const std::string logo = test::sampleText(40000, 7);
  std::vector<test::StoredMember> members = {
      member("SHRUNK.RLE", 1, 0, logo),   member("REDUCED.RLE", 2, 0, logo),
      member("IMPLODED.RLE", 6, 6, logo), member("BZIP2.RLE", 12, 0, logo),
      member("HUGE.RLE", 6, 0, logo),     member("HUGESHR.RLE", 1, 0, logo),
  };
  // XOR with 0x7F changes the byte whatever it was. The text expected for this member stops after
  // "data ", so the test does not fix which fault the decoder reports.
  members[0].data[100] = static_cast<char>(members[0].data[100] ^ 0x7F);
  // Set sizes take six bits, and the low six of 0xFF are all ones, which gives 63. The format
  // allows at most 32 followers.
  members[1].data[0] = '\xFF';  // a first follower set of 63
  // Only the stream is halved. The stated size and CRC-32 still describe the whole text, so the
  // decoder runs out of input first.
  members[2].data.resize(members[2].data.size() / 2);
  members[3].data[40] = static_cast<char>(members[3].data[40] ^ 0x7F);
  // These two streams are whole and only the stated size is false: 0xFFFFFFFF is the 4294967295 in
  // the last expected message. The decoder must stop at the end of its input and not trust the
  // claim.
  members[4].size_bytes = 0xFFFFFFFF;
  members[5].size_bytes = 0xFFFFFFFF;
  test::writeFile(path, test::zipOf(members));
  const std::pair<std::string, std::string> cases[] = {
      {"SHRUNK.RLE", "its Shrunk data "},
      {"REDUCED.RLE", "its Reduced1 data is damaged"},
      {"IMPLODED.RLE", "its Imploded data is cut short"},
      {"BZIP2.RLE", "its BZip2 data is damaged"},
      {"HUGE.RLE", "its Imploded data is cut short"},
      {"HUGESHR.RLE", "its Shrunk data holds fewer bytes than the 4294967295 its directory states"},
  };
  // Taken once the archive is in place, so a partly written member or a leftover temporary file
  // under the root shows as a difference after the refusal that caused it.
  const auto before = test::snapshot(root.path());
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    const test::ProcessResult result = pkunzip({"\\LOGOS\\OLD", name});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.output.find("Cannot extract " + name + ": " + reason), std::string::npos)
        << result.output;
    EXPECT_EQ(test::snapshot(root.path()), before);
  }
}

TEST_F(LegacyTools, ListingNamesEachMethodAndRewritesCopyTheMembersAsStored) {
  const std::string logo = test::sampleText(20000, 8);
  // Flags 0, 2, 4 and 6 are the four settings of bits 1 and 2, which choose an Imploded member's
  // dictionary size and its number of trees.
  std::vector<test::StoredMember> members = {
      member("SHRUNK.RLE", 1, 0, logo), member("REDUCED.RLE", 2, 0, logo),
      member("IMPL0.RLE", 6, 0, logo),  member("IMPL2.RLE", 6, 2, logo),
      member("IMPL4.RLE", 6, 4, logo),  member("IMPL6.RLE", 6, 6, logo),
      member("BZIP2.RLE", 12, 0, logo),
  };
  // Bytes after the end: the comment needs a new archive, not only a new end.
  test::writeFile(path, test::zipOf(members) + "bytes after the end");
  const std::string before = rawView();
  const std::pair<std::string, std::string> names[] = {
      {"SHRUNK.RLE", "Shrunk"},  {"REDUCED.RLE", "Reduced1"}, {"IMPL0.RLE", "Imploded"},
      {"IMPL6.RLE", "Imploded"}, {"BZIP2.RLE", "BZip2"},
  };
  const std::string listing = pkunzip({"-v", "\\LOGOS\\OLD"}).output;
  for (const auto& [name, method] : names) {
    // Steps back from the name to the start of its line. On the first line rfind gives npos, and
    // npos + 1 wraps to 0, which is right as well.
    const std::size_t line = listing.rfind("\n", listing.find(name)) + 1;
    // The method starts at offset 9, after seven size columns and two blanks. The blank after it
    // is compared too, so a longer name with the same beginning would fail.
    EXPECT_EQ(listing.substr(line + 9, method.size() + 1), method + " ") << listing;
    EXPECT_EQ(listing.substr(line + listing::kNameColumn - 1, name.size()), name) << listing;
  }

  // Run after each rewrite against the same `before`, so changes cannot add up unnoticed. An
  // ASSERT in here leaves only the lambda, and the test goes on to the next rewrite.
  const auto rewritten = [&](const char* how) {
    SCOPED_TRACE(how);
    // A new member, if any, comes last, after the old ones as they were.
    EXPECT_TRUE(rawView().starts_with(before)) << rawView();
    // Info-ZIP tests what it reads (81: it skipped the methods it lacks).
    const int tested =
        test::runProcess({test::hostProgram("unzip", "unzip"), "-tq", path}, {}).exit_status;
    EXPECT_TRUE(tested == 0 || tested == 81) << tested;
    // The second round finds the first round's files still in WORK, so extraction has to succeed
    // over existing files.
    for (const test::StoredMember& m : members) {
      ASSERT_EQ(pkunzip({"\\LOGOS\\OLD", m.name}).exit_status, 0);
      EXPECT_EQ(test::readFile(work + "/" + m.name), logo);
    }
  };
  ASSERT_EQ(tool(test::helperDir() + "/pkzip", {"-z", "\\LOGOS\\OLD"}, "NEW.RLE\r\n").exit_status,
            0);
  rewritten("PKZIP's comment");
  // Run through tool() only for its working directory: red.png lands in WORK, where rotela-logo is
  // then started and finds it by its bare name.
  ASSERT_EQ(
      tool(test::hostProgram("convert", "imagemagick"), {"-size", "64x48", "xc:red", "red.png"})
          .exit_status,
      0);
  const test::ProcessResult added =
      tool(test::binaryDir() + "/rotela-logo", {"add", path, "red.png"});
  ASSERT_EQ(added.exit_status, 0) << added.output;
  rewritten("rotela-logo add");
}

}  // namespace
}  // namespace rotela::archive
