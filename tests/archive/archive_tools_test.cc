// PKUNZIP and PKZIP run as programs on archives made by Info-ZIP zip, Python's
// zipfile and 7-Zip, in a drive folder whose WORK folder is the current directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "dos/cp437.h"
#include "dos/text.h"
#include "listing/listing_format.h"
#include "support/test_support.h"

namespace rotela::archive {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::readFile;
using test::snapshot;
using test::writeFile;

// Runs one of the host's own programs, such as zip or unzip; the fixture's tool() runs the
// programs under test. `args` comes by value because the program's path goes in front of it to
// make the whole command line.
ProcessResult run(const std::string& name, const std::string& package,
                  std::vector<std::string> args, const std::string& dir,
                  const std::string& input = "") {
  args.insert(args.begin(), test::hostProgram(name, package));
  test::ProcessOptions options;
  options.working_dir = dir;
  options.input = input;
  return test::runProcess(args, options);
}

// Runs a Python script with Python's zipfile imported; sys.argv[1:] are `args`.
void python(const std::string& script, std::vector<std::string> args) {
  // The import line goes ahead of the script, so a raw string may begin with its own line break.
  // With -c Python keeps sys.argv[0] for itself, and `args` therefore start at sys.argv[1].
  args.insert(args.begin(), {"-c", "import sys, zipfile\n" + script});
  const ProcessResult result = run("python3", "python3", args, ".");
  // In a helper a fatal assertion returns from the helper alone: the test counts as failed, but
  // the caller goes on. zipfileView() therefore checks for itself that the script left something
  // to read.
  ASSERT_EQ(result.exit_status, 0) << result.output;
}

// The seed fixes the bytes, since the standard defines the output of std::mt19937, so each run
// packs the same data. Such data hardly compresses, unlike that of repeated().
std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// Appends whole copies until there are at least `count` bytes, then cuts the last one: "and on "
// up to 30 gives four copies and "an". `text` must not be empty when `count` is above zero, or the
// loop would not end.
std::string repeated(std::string_view text, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) bytes += text;
  bytes.resize(count);
  return bytes;
}

// What Python's zipfile finds in an archive: each member's stored bytes as
// they are, and the comment, as lines of hex digits.
std::vector<std::string> zipfileView(const std::string& path) {
  const std::string out = path + ".view";
  // The first line is the comment's, blank when there is none; one line per member follows. A
  // member's data begin 30 + name + extra bytes past its header, with both lengths read from the
  // local header because the directory's extra field may differ in length. The size comes from the
  // directory, which has it even where a data descriptor follows the data. The name is turned back
  // into the archive's own bytes: UTF-8 if flag 0x800 is set, code page 437 if not.
  python(R"(
import struct
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], 'rb') as f, open(sys.argv[2], 'w') as out:
    print(z.comment.hex(), file=out)
    for info in z.infolist():
        f.seek(info.header_offset)
        header = f.read(30)
        name_bytes, extra_bytes = struct.unpack('<HH', header[26:30])
        f.seek(info.header_offset + 30 + name_bytes + extra_bytes)
        raw = info.filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
        print(raw.hex(), f.read(info.compress_size).hex(), info.CRC, info.compress_type, file=out)
)",
         {path, out});
  std::vector<std::string> lines;
  std::istringstream in(readFile(out).value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  fs::remove(out);
  // A readable archive gives at least the comment's line, even if blank, so no lines at all means
  // that the script failed. Throwing here also lets rawComment() take front() without a check.
  if (lines.empty()) throw std::runtime_error("zipfile cannot read " + path);
  return lines;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

// Holds a member's data still compressed, so comparing two lists shows a member that was packed
// again even if it would unpack to the same content. Times and flags take no part in the
// comparison.
struct RawMember {
  std::string name;
  std::string stored_bytes;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  bool operator==(const RawMember&) const = default;
};

std::vector<RawMember> rawMembers(const std::string& path) {
  std::vector<RawMember> members;
  const std::vector<std::string> lines = zipfileView(path);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string name, data;
    unsigned long crc = 0;
    unsigned method = 0;
    fields >> name >> data >> crc >> method;
    members.push_back({fromHex(name), fromHex(data), static_cast<std::uint32_t>(crc),
                       static_cast<std::uint16_t>(method)});
  }
  return members;
}

std::optional<std::string> rawComment(const std::string& path) {
  const std::string comment = fromHex(zipfileView(path).front());
  // The format stores a length of zero both for no comment and for an empty one, so both come back
  // as none.
  if (comment.empty()) return std::nullopt;
  return comment;
}

// A listing as the catalogue reader sees it.
struct Listing {
  std::vector<std::string> lines;
  std::vector<std::string> comment_lines;      ///< lines with the marker, in any case
  std::map<std::string, std::string> members;  ///< member lines by the name from kNameColumn
};

Listing readListing(const std::string& output) {
  Listing listing;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    listing.lines.push_back(output.substr(start, end - start));
  }
  // `start` ends just past the last CR LF, so anything after it is text that the loop did not take
  // as a line.
  EXPECT_EQ(start, output.size()) << "output does not end in CR LF";
  bool in_members = false;
  for (const std::string& line : listing.lines) {
    // A lone CR or LF could pass for a line end, and byte 0x1A marks the end of a text file under
    // DOS, which could hide the rest of the listing.
    EXPECT_EQ(line.find_first_of("\r\n\x1a"), std::string::npos) << line;
    std::string upper = line;
    // Letters of code page 437 such as 0x82 are negative where char is signed, and toupper is
    // undefined for them without the cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search covers member lines too, so a member whose shown name held the marker would count
    // as a further comment line. The line is in capitals by now, so the marker must be as well.
    if (upper.find(listing::kCommentMarker) != std::string::npos)
      listing.comment_lines.push_back(line);
    // Two rules of dashes enclose the members. The opening one has two spaces after its first
    // seven dashes and the closing one at least three, so no line matches both tests.
    if (line.starts_with("-------  -------")) {
      in_members = true;
    } else if (line.starts_with("-------   ")) {
      in_members = false;
    } else if (in_members) {
      EXPECT_GE(line.size(), listing::kNameColumn) << line;
      // kNameColumn counts from 1, hence the minus one. Members of the same name share one entry,
      // so a repeated name shows as a count that is too low.
      listing.members[line.substr(listing::kNameColumn - 1)] = line;
    }
  }
  return listing;
}

// Drops the spaces and reads the rest as a number, with or without an exponent: "  47609" gives
// 47609 and "1.235E7" gives 12350000. A blank field gives 0.
double sizeFieldValue(const std::string& field) {
  std::string digits;
  for (char c : field) {
    if (c != ' ') digits += c;
  }
  return std::strtod(digits.c_str(), nullptr);
}

// A member as an archive should show it: its name in code page 437 and, for a
// file, its bytes.
struct Expected {
  std::string name;
  std::optional<std::string> bytes;  ///< none for a folder
};

struct ArchiveCase {
  std::string label;
  std::vector<Expected> members;
  std::optional<std::string> comment;  ///< as the comment line shows it
};

// Gives each test a fresh drive with a WORK folder to run in and a LOGOS folder for archives.
// tool() starts PKUNZIP or PKZIP with DOSDRIVE_C set to that drive, so \LOGOS\MADE on a command
// line means the file that archive("made") names.
class ArchiveToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work);
    fs::create_directories(drive + "/LOGOS");
  }

  ProcessResult tool(const std::string& name, const std::vector<std::string>& args,
                     const std::string& input = "", std::string dir = "") {
    std::vector<std::string> argv = {test::helperDir() + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions options;
    options.working_dir = dir.empty() ? work : dir;
    options.env["DOSDRIVE_C"] = drive;
    options.input = input;
    return test::runProcess(argv, options);
  }

  ProcessResult pkunzip(const std::vector<std::string>& args) { return tool("pkunzip", args); }
  ProcessResult pkzip(const std::vector<std::string>& args, const std::string& input) {
    return tool("pkzip", args, input);
  }

  // The host path of archive `name` (lower case on the host) in \LOGOS.
  std::string archive(const std::string& name) const { return drive + "/LOGOS/" + name + ".zip"; }

  test::TempDir root;  // holds the drive, so that writes beside it show too
  // `drive` is built from `root` and `work` from `drive`, so the three must stay declared in this
  // order.
  std::string drive = root / "C";
  std::string work = drive + "/WORK";
  test::TempDir sources;
};

// The files that the archivers are given, as (name, bytes).
std::vector<std::pair<std::string, std::string>> sourceFiles() {
  // The files cover data that shrinks a lot and data that hardly does, a file with no bytes, a
  // name in mixed case, one too long for the 8.3 form of DOS, and a file in a folder.
  return {
      {"abc.rle", repeated("RLE logo data ", 1000)},
      {"Mixed.Rle", "small"},
      {"empty.rle", ""},
      {"a_rather_long_member_name_of_a_logo_image.rle", randomBytes(3000, 1)},
      {"logos/inner.rle", repeated("inner ", 50000)},
  };
}

std::vector<Expected> expectedFromSources(bool with_folder) {
  std::vector<Expected> members;
  for (const auto& [name, bytes] : sourceFiles()) {
    if (with_folder && name == "logos/inner.rle") members.push_back({"logos/", std::nullopt});
    members.push_back({name, bytes});
  }
  return members;
}

// Runs its tests once for each maker named in the instantiation below. SetUp() writes the sources,
// has the maker pack them and keeps in `made` what the listing and the extracted files must show.
class ArchiveMakersTest : public ArchiveToolsTest,
                          public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    // The base class goes first because it creates LOGOS, where make() writes the archive.
    ArchiveToolsTest::SetUp();
    for (const auto& [name, bytes] : sourceFiles()) writeFile(sources / name, bytes);
    made = make(GetParam());
  }

  // Builds \LOGOS\MADE with one archiver and returns what the tests must find in it. Each branch
  // returns by itself, and a name that matches none of them gets the plain Python archive at the
  // end.
  ArchiveCase make(const std::string& maker) {
    const std::string target = archive("made");
    const std::vector<std::string> files = {"abc.rle", "Mixed.Rle", "empty.rle",
                                            "a_rather_long_member_name_of_a_logo_image.rle",
                                            "logos"};
    // zip takes the first argument that is not an option as the archive, so the target goes
    // between options and files. `comment` is zip's standard input, from which -z reads the
    // archive's comment.
    const auto zipWith = [&](std::vector<std::string> options, const std::string& comment) {
      options.insert(options.begin(), "-q");
      options.push_back(target);
      options.insert(options.end(), files.begin(), files.end());
      const ProcessResult result = run("zip", "zip", options, sources.path(), comment);
      EXPECT_EQ(result.exit_status, 0) << result.output;
    };
    const auto sevenZip = [&](const std::string& level) {
      std::vector<std::string> options = {"a", "-tzip", level, target};
      options.insert(options.end(), files.begin(), files.end());
      const ProcessResult result = run("7z", "p7zip-full", options, sources.path());
      EXPECT_EQ(result.exit_status, 0) << result.output;
    };
    // The 59 characters and 30 more make 89, past the 80 columns of a DOS screen, so a comment
    // line broken at that width would fail the test.
    const std::string long_comment =
        "A long comment that goes on past the end of a screen line, " + repeated("and on ", 30);
    if (maker == "InfoZipDeflated") {
      zipWith({"-r", "-9", "-z"}, long_comment + "\nand a second line\n");
      // The line break inside the comment is expected as one space, and the one at its end not at
      // all.
      return {maker, expectedFromSources(true), long_comment + " and a second line"};
    }
    if (maker == "InfoZipStored") {
      zipWith({"-r", "-0"}, "");
      return {maker, expectedFromSources(true), std::nullopt};
    }
    if (maker == "InfoZipStreamed") {
      // Written to a pipe, so every member has a data descriptor.
      std::string command = "zip -q -r -z - ";
      for (const std::string& file : files) command += file + " ";
      const ProcessResult result =
          run("sh", "dash", {"-c", command + "| cat > " + target}, sources.path(), "streamed\n");
      EXPECT_EQ(result.exit_status, 0) << result.output;
      return {maker, expectedFromSources(true), "streamed"};
    }
    if (maker == "SevenZipStored") {
      sevenZip("-mx=0");
      return {maker, expectedFromSources(true), std::nullopt};
    }
    if (maker == "SevenZipDeflated") {
      sevenZip("-mx=9");
      return {maker, expectedFromSources(true), std::nullopt};
    }
    if (maker == "PythonZip64" || maker == "PythonStreamed") {
      // Zip64 fields wherever there are any (the limits lowered to nothing: the
      // directory's entries and its end), or data descriptors after each
      // member, as zipfile writes them to a stream that cannot seek.
      python(R"(
import io, os
if sys.argv[3] == 'PythonZip64':
    zipfile.ZIP64_LIMIT = zipfile.ZIP_FILECOUNT_LIMIT = 0
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
root, zip64 = sys.argv[2], sys.argv[3] == 'PythonZip64'
with open(sys.argv[1], 'wb') as f:
    with zipfile.ZipFile(f if zip64 else Pipe(f), 'w', zipfile.ZIP_DEFLATED) as z:
        def put(name, data):
            with z.open(name, 'w', force_zip64=zip64) as member:
                member.write(data)
        for folder, _, names in sorted(os.walk(root)):
            inside = os.path.relpath(folder, root)
            if inside != '.':
                put(inside + '/', b'')
            for name in sorted(names):
                put(os.path.relpath(os.path.join(folder, name), root),
                    open(os.path.join(folder, name), 'rb').read())
        z.comment = sys.argv[3].encode()
)",
             {target, sources.path(), maker});
      return {maker, expectedFromSources(true), maker};
    }
    // Python: stored and deflated members by turns, a folder entry, a UTF-8
    // name (flagged so), and a comment with a code page 437 letter.
    python(R"(
names = ['abc.rle', 'Mixed.Rle', 'empty.rle', 'a_rather_long_member_name_of_a_logo_image.rle',
         'logos/', 'logos/inner.rle']
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i, name in enumerate(names + ['caf\u00e9.rle']):
        if name.endswith('/'):
            data = b''
        elif name.startswith('caf'):
            data = b'caf\xc3\xa9 ' * 10
        else:
            data = open(sys.argv[2] + '/' + name, 'rb').read()
        info = zipfile.ZipInfo(name, (1993, 3, 15, 12, 34, 56))
        info.compress_type = zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED
        z.writestr(info, data)
    z.comment = b'Python \x82crit ' + b'x' * 300
)",
           {target, sources.path()});
    std::vector<Expected> members = expectedFromSources(true);
    // The archive holds this name in UTF-8, but the listing must show its last letter as the
    // single byte 0x82 of code page 437. The content is not converted: six bytes ten times make
    // the 60.
    members.push_back({"caf\x82.rle", repeated("caf\xc3\xa9 ", 60)});
    // The string is split after \x82 because a hexadecimal escape takes in all hexadecimal digits
    // that follow, and "c" is one. With the 300 x's the comment has 313 bytes, so its length needs
    // both bytes of its field.
    return {maker, members,
            "Python \x82"
            "crit " +
                std::string(300, 'x')};
  }

  ArchiveCase made;
};

TEST_P(ArchiveMakersTest, ListsSizesNamesAndComment) {
  const ProcessResult result = pkunzip({"-v", "\\LOGOS\\MADE"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const Listing listing = readListing(result.output);
  ASSERT_EQ(listing.comment_lines.size(), 1u) << result.output;
  EXPECT_EQ(listing.comment_lines[0],
            "Searching ZIP: MADE.ZIP" + (made.comment ? " - " + *made.comment : ""));
  EXPECT_EQ(listing.members.size(), made.members.size()) << result.output;
  for (const Expected& member : made.members) {
    SCOPED_TRACE(member.name);
    const auto line = listing.members.find(member.name);
    ASSERT_NE(line, listing.members.end()) << result.output;
    const std::string size_field = line->second.substr(0, 7);
    EXPECT_NE(size_field.back(), ' ');
    EXPECT_EQ(sizeFieldValue(size_field), member.bytes ? member.bytes->size() : 0);
    // This maker's script gives its members a fixed time, 12:34:56 on 15 March 1993; the others
    // take theirs from the files or the clock. The field is 15 characters from column 35 and shows
    // no seconds.
    if (GetParam() == "Python") {
      EXPECT_EQ(line->second.substr(34, 15), "03-15-93  12:34");
    }
  }
}

TEST_P(ArchiveMakersTest, ExtractsEachMemberByteForByte) {
  for (const Expected& member : made.members) {
    if (!member.bytes) continue;
    SCOPED_TRACE(member.name);
    const ProcessResult result = pkunzip({"\\LOGOS\\MADE", dos::cp437ToUtf8(member.name)});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    // The file lands in WORK under the last part of its name in upper case: "logos/inner.rle"
    // becomes INNER.RLE. Without a slash, npos + 1 wraps round to 0 and the whole name is kept.
    const std::string written =
        work + "/" +
        dos::cp437ToUtf8(dos::upperCase(member.name.substr(member.name.find_last_of('/') + 1)));
    EXPECT_EQ(readFile(written), member.bytes);
    // Nothing but this member may appear in WORK. Removing it afterwards keeps the count right for
    // the next one.
    EXPECT_EQ(snapshot(work).size(), 1u);
    fs::remove(written);
  }
}

TEST_P(ArchiveMakersTest, CommentIsReplacedAndMembersStayByteForByte) {
  const std::string path = archive("made");
  fs::permissions(path, fs::perms(0640));
  const std::vector<RawMember> before = rawMembers(path);
  const std::string old_bytes = *readFile(path);
  const std::size_t old_comment_bytes = rawComment(path).value_or("").size();

  const ProcessResult result = pkzip({"-Z", "\\LOGOS\\MADE"}, "NEW.RLE \r\n");
  ASSERT_EQ(result.exit_status, 0) << result.output;

  // The comment and its length are the archive's last bytes; nothing before them changes.
  const std::size_t kept = old_bytes.size() - old_comment_bytes - 2;
  // The length 8 comes low byte first, then "NEW.RLE " with its space: the line end of the input
  // is dropped, but the space before it belongs to the comment. The count of 10 is needed because
  // the literal has a zero byte inside.
  EXPECT_EQ(*readFile(path), old_bytes.substr(0, kept) + std::string("\x08\0NEW.RLE ", 10));

  const ProcessResult shown = run("unzip", "unzip", {"-z", path}, ".");
  EXPECT_NE(shown.output.find("NEW.RLE "), std::string::npos) << shown.output;
  const ProcessResult tested = run("unzip", "unzip", {"-t", path}, ".");
  EXPECT_EQ(tested.exit_status, 0) << tested.output;
  EXPECT_EQ(rawMembers(path), before);
  EXPECT_EQ(rawComment(path), "NEW.RLE ");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  const Listing listing = readListing(pkunzip({"-v", "\\LOGOS\\MADE"}).output);
  ASSERT_EQ(listing.comment_lines.size(), 1u);
  EXPECT_EQ(listing.comment_lines[0], "Searching ZIP: MADE.ZIP - NEW.RLE ");
}

// Each value picks a branch of make() and also becomes part of the test's name, so it must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Makers, ArchiveMakersTest,
                         ::testing::Values("InfoZipDeflated", "InfoZipStored", "InfoZipStreamed",
                                           "SevenZipStored", "SevenZipDeflated", "Python",
                                           "PythonZip64", "PythonStreamed"),
                         [](const auto& info) { return info.param; });

TEST_F(ArchiveToolsTest, SizesTooLongForSevenColumnsStillReadAsLarge) {
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('huge.rle', bytes(12345678))
    z.writestr('over.rle', bytes(47609))
)",
         {archive("sizes")});
  const ProcessResult result = pkunzip({"-v", "\\LOGOS\\SIZES"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const Listing listing = readListing(result.output);
  // 12345678 has eight digits for seven columns, so it appears rounded to four digits with an
  // exponent, while 47609 fits and stays a plain number set to the right.
  EXPECT_EQ(listing.members.at("huge.rle").substr(0, 7), "1.235E7");
  EXPECT_EQ(listing.members.at("over.rle").substr(0, 7), "  47609");
  EXPECT_GT(sizeFieldValue(listing.members.at("huge.rle").substr(0, 7)), 47608);
}

TEST_F(ArchiveToolsTest, CommentLineIsOneLineWithOnlyTheFileName) {
  fs::create_directories(drive + "/MY-LOGOS");
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('searching zip: trick - x.rle', 'x')
    z.writestr('abc.rle', 'x')
    z.comment = b'first\r\nsecond\nthird\x1aafter\x00end'
)",
         {drive + "/MY-LOGOS/rle.zip"});
  const ProcessResult result = pkunzip({"-v", "\\my-logos\\rle"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const Listing listing = readListing(result.output);
  ASSERT_EQ(listing.comment_lines.size(), 1u) << result.output;
  // CR LF becomes one space, as does a lone LF, while 0x1A and the zero byte become a question
  // mark each.
  EXPECT_EQ(listing.comment_lines[0], "Searching ZIP: RLE.ZIP - first second third?after?end");
  // The colon in the member's name comes out as "?", which keeps the marker out of that line and
  // the count of comment lines at one.
  EXPECT_EQ(listing.members.count("searching zip? trick - x.rle"), 1u) << result.output;
}

TEST_F(ArchiveToolsTest, ExtractionFindsTheMemberAndReplacesTheFile) {
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('logos/abc.rle', 'in the folder')
    z.writestr('abc.rle', 'at the top')
    z.writestr('logos/inner.rle', 'inner')
)",
         {archive("pick")});
  // The old file has a lower-case name, so replacing it can be told from making a new file, which
  // gets capitals as INNER.RLE does below.
  writeFile(work + "/abc.rle", "old");

  // The full name wins over an earlier member of the same name without folders,
  // and an existing file keeps its host name.
  EXPECT_EQ(pkunzip({"\\LOGOS\\PICK", "ABC.RLE"}).exit_status, 0);
  EXPECT_EQ(readFile(work + "/abc.rle"), "at the top");
  EXPECT_EQ(pkunzip({"\\LOGOS\\PICK", "LOGOS\\ABC.RLE"}).exit_status, 0);
  EXPECT_EQ(readFile(work + "/abc.rle"), "in the folder");
  EXPECT_EQ(pkunzip({"\\LOGOS\\PICK", "inner.rle"}).exit_status, 0);
  EXPECT_EQ(readFile(work + "/INNER.RLE"), "inner");
  EXPECT_EQ(snapshot(work).size(), 2u);

  // A working directory outside the drive leaves its root the current directory.
  EXPECT_EQ(tool("pkunzip", {"\\LOGOS\\PICK", "inner.rle"}, "", sources.path()).exit_status, 0);
  EXPECT_EQ(readFile(drive + "/INNER.RLE"), "inner");

  const auto before = snapshot(root.path());
  const ProcessResult missing = pkunzip({"\\LOGOS\\PICK", "nope.rle"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.output.find("nope.rle"), std::string::npos) << missing.output;
  writeFile(work + "/INNER.RLE", "kept");
  fs::permissions(work + "/INNER.RLE", fs::perms(0444));
  const ProcessResult read_only = pkunzip({"\\LOGOS\\PICK", "inner.rle"});
  EXPECT_EQ(read_only.exit_status, 1);
  EXPECT_NE(read_only.output.find("Cannot write inner.rle"), std::string::npos) << read_only.output;
  EXPECT_EQ(readFile(work + "/INNER.RLE"), "kept");
  // Mode and content are put back as the earlier extraction left them, so the last comparison
  // shows just what the two failed runs may have left behind.
  fs::permissions(work + "/INNER.RLE", fs::perms(0644));
  writeFile(work + "/INNER.RLE", "inner");
  EXPECT_EQ(snapshot(root.path()), before);
}

TEST_F(ArchiveToolsTest, HostileNamesAreRefused) {
  const std::vector<std::string> hostile = {"../evil.rle",   "../../evil.rle", "a/../../evil.rle",
                                            "C:evil.rle",    "/evil.rle",      "\\evil.rle",
                                            "dir\\evil.rle", "D:/evil.rle"};
  python(R"(
names = sys.argv[2].split('|')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in names:
        z.writestr(name, 'evil')
    z.writestr('ok.rle', 'fine')
)",
         {archive("hostile"), [&] {
            std::string joined;
            for (const std::string& name : hostile) joined += (joined.empty() ? "" : "|") + name;
            return joined;
          }()});
  const auto before = snapshot(root.path());
  std::vector<std::string> asked = hostile;
  // Several members end in this name, and asking for it without folders must not get round the
  // refusal.
  asked.push_back("EVIL.RLE");  // by the name without folders
  for (const std::string& name : asked) {
    SCOPED_TRACE(name);
    const ProcessResult result = pkunzip({"\\LOGOS\\HOSTILE", name});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.output.find("Refused"), std::string::npos) << result.output;
    // The snapshot takes in the folder above the drive as well, because "../../evil.rle" seen from
    // WORK would land there, beside C.
    EXPECT_EQ(snapshot(root.path()), before);
  }
  EXPECT_EQ(pkunzip({"\\LOGOS\\HOSTILE", "ok.rle"}).exit_status, 0);
  EXPECT_EQ(readFile(work + "/OK.RLE"), "fine");
}

TEST_F(ArchiveToolsTest, BadArchivesChangeNothing) {
  const std::string good = sources / "good.zip";
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('abc.rle', 'these bytes are checked by their CRC-32 ' * 20)
)",
         {good});
  const std::string good_bytes = *readFile(good);
  std::string wrong_crc = good_bytes;
  // zipfile stores members uncompressed by default, so the text can be found and changed in the
  // archive itself. The structure stays whole and just the CRC-32 no longer matches.
  wrong_crc[wrong_crc.find("checked")] = 'C';
  writeFile(sources / "secret/abc.rle", repeated("secret ", 1000));
  ASSERT_EQ(
      run("zip", "zip", {"-q", "-P", "password", "../encrypted.zip", "abc.rle"}, sources / "secret")
          .exit_status,
      0);
  ASSERT_EQ(run("7z", "p7zip-full", {"a", "-tzip", "-mm=Deflate64", "../Deflate64.zip", "abc.rle"},
                sources / "secret")
                .exit_status,
            0);

  struct Case {
    std::string label;
    std::string bytes;
    bool readable;       ///< whether it opens at all, so that it lists
    std::string reason;  ///< what the refusal to extract says
  };
  const Case cases[] = {
      {"not a ZIP", "This is a text file, not an archive.\r\n", false, "not a ZIP archive"},
      {"empty file", "", false, "not a ZIP archive"},
      {"truncated", good_bytes.substr(0, good_bytes.size() / 2), false, "Cannot read"},
      {"wrong CRC", wrong_crc, true, "fails the CRC-32 check"},
      {"encrypted", *readFile(sources / "encrypted.zip"), true, "it is encrypted"},
      {"Deflate64", *readFile(sources / "Deflate64.zip"), true,
       "it is compressed with Defl64, and PKUNZIP extracts only Stored, Shrunk, Reduced, "
       "Imploded, Deflated and BZip2 members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(archive("bad"), c.bytes);
    // Taken anew in each round, after the archive has been overwritten, so a difference can come
    // from the programs alone.
    const auto before = snapshot(root.path());
    const ProcessResult extracted = pkunzip({"\\LOGOS\\BAD", "abc.rle"});
    EXPECT_EQ(extracted.exit_status, 1) << extracted.output;
    EXPECT_NE(extracted.output.find("Cannot"), std::string::npos) << extracted.output;
    EXPECT_NE(extracted.output.find(c.reason), std::string::npos) << extracted.output;
    EXPECT_EQ(snapshot(root.path()), before);
    const ProcessResult listed = pkunzip({"-v", "\\LOGOS\\BAD"});
    EXPECT_EQ(listed.exit_status, c.readable ? 0 : 1) << listed.output;
    if (c.label == "Deflate64") {
      // Listed all the same, under its method's name.
      EXPECT_NE(readListing(listed.output).members.at("abc.rle").find("  Defl64  "),
                std::string::npos)
          << listed.output;
    }
    if (!c.readable) {
      EXPECT_EQ(pkzip({"-z", "\\LOGOS\\BAD"}, "ABC.RLE\r\n").exit_status, 1);
      EXPECT_EQ(snapshot(root.path()), before);
    }
  }
}

TEST_F(ArchiveToolsTest, CommentIsTheBytesAsGiven) {
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('abc.rle', 'x')
    z.comment = b'old'
)",
         {archive("bytes")});
  const std::string path = archive("bytes");
  using namespace std::string_literals;
  // The s suffix keeps the zero byte, at which a plain literal would end. The comment is the five
  // bytes before CR LF; the listing shows "?" for two of them, but the archive must hold them
  // unchanged.
  ASSERT_EQ(pkzip({"-z", "\\LOGOS\\BYTES"}, "\x90t\x1a\0x\r\n"s).exit_status, 0);
  EXPECT_EQ(rawComment(path), "\x90t\x1a\0x"s);
  EXPECT_EQ(run("unzip", "unzip", {"-tq", path}, ".").exit_status, 0);
  EXPECT_EQ(readListing(pkunzip({"-v", "\\LOGOS\\BYTES"}).output).comment_lines.at(0),
            "Searching ZIP: BYTES.ZIP - \x90t??x");

  const std::string before = *readFile(path);
  // One byte more than the largest length that the two-byte field can hold, 65,535.
  const ProcessResult too_long = pkzip({"-z", "\\LOGOS\\BYTES"}, std::string(65536, 'x'));
  EXPECT_EQ(too_long.exit_status, 1);
  EXPECT_NE(too_long.output.find("65,535"), std::string::npos) << too_long.output;
  EXPECT_EQ(readFile(path), before);

  // A bare line end leaves an empty comment, and the listing then drops the " - " as well.
  ASSERT_EQ(pkzip({"-z", "\\LOGOS\\BYTES"}, "\r\n").exit_status, 0);
  EXPECT_EQ(rawComment(path).value_or(""), "");
  EXPECT_EQ(readListing(pkunzip({"-v", "\\LOGOS\\BYTES"}).output).comment_lines.at(0),
            "Searching ZIP: BYTES.ZIP");
}

TEST_F(ArchiveToolsTest, CommentReplacedAlsoWhenBytesFollowTheArchive) {
  // Bytes after the comment: the archive's end is not where a new comment can
  // simply go, so the archive is written anew.
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('abc.rle', 'x' * 100)
    z.comment = b'old'
open(sys.argv[1], 'ab').write(b'bytes after the end')
)",
         {archive("trailing")});
  const std::string path = archive("trailing");
  const std::vector<RawMember> before = rawMembers(path);

  const ProcessResult result = pkzip({"-Z", "\\LOGOS\\TRAILING"}, "NEW.RLE\r\n");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(rawComment(path), "NEW.RLE");
  // Although the archive is written anew, the members must be carried over as compressed bytes,
  // not packed again.
  EXPECT_EQ(rawMembers(path), before);
  EXPECT_EQ(run("unzip", "unzip", {"-tq", path}, ".").exit_status, 0);
}

// A member that cannot be copied into a new archive (needed when bytes follow
// the old one) stops the comment with its own reason, the archive as it was.
// Info-ZIP writing to a pipe encrypts with a data descriptor, and then checks
// the password against the member's time: a copy without the descriptor flag
// would lock the member for good. minizip takes Deflate64 for damage.
TEST_F(ArchiveToolsTest, MembersThatCannotBeCopiedLeaveTheArchiveAsItWas) {
  writeFile(root / "plain.rle", std::string(300, 'x'));
  struct Case {
    const char* name;
    std::vector<std::string> maker;  // writes the archive to its standard output
    const char* reason;
  };
  const std::string sevenZip = test::hostProgram("7z", "p7zip-full");
  const Case cases[] = {
      {"SEALED", {"zip", "-q", "-P", "password", "-", "plain.rle"}, "it is encrypted"},
      {"DEFL64",
       {sevenZip, "a", "-tzip", "-mm=Deflate64", "-so", "x.zip", "plain.rle"},
       "a method other than Stored, Shrunk, Reduced, Imploded, Deflated and BZip2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = archive(c.name);
    // The script adds bytes after the archive's end, which forces the copy into a new archive that
    // these members do not allow. With check=True a failing archiver makes the script fail too.
    python(R"(
import subprocess
data = subprocess.run(sys.argv[3:], cwd=sys.argv[2], capture_output=True, check=True).stdout
open(sys.argv[1], 'wb').write(data + b'bytes after the end')
)",
           [&] {
             std::vector<std::string> args{path, root.path()};
             args.insert(args.end(), c.maker.begin(), c.maker.end());
             return args;
           }());
    const auto before = readFile(path);
    const ProcessResult result = pkzip({"-z", std::string("\\LOGOS\\") + c.name}, "NEW.RLE\r\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
    EXPECT_EQ(readFile(path), before);
  }
  // The password still opens the member after the refused comment, so the archive is whole and not
  // just equal in bytes to a broken one.
  EXPECT_EQ(run("unzip", "unzip", {"-tq", "-P", "password", archive("SEALED")}, ".").exit_status,
            0);
}

TEST_F(ArchiveToolsTest, CommentRefusedForReadOnlyOrMemberlessArchives) {
  python(R"(
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('abc.rle', 'x')
with zipfile.ZipFile(sys.argv[2], 'w') as z:
    z.comment = b'nothing inside'
)",
         {archive("locked"), archive("hollow")});
  fs::permissions(archive("locked"), fs::perms(0444));
  const auto before = snapshot(root.path());

  const ProcessResult locked = pkzip({"-z", "\\LOGOS\\LOCKED"}, "ABC.RLE\r\n");
  EXPECT_EQ(locked.exit_status, 1);
  EXPECT_NE(locked.output.find("read-only"), std::string::npos) << locked.output;
  // This archive is valid and has a comment already, but it holds no members, and that alone must
  // stop the new one.
  const ProcessResult hollow = pkzip({"-z", "\\LOGOS\\HOLLOW"}, "ABC.RLE\r\n");
  EXPECT_EQ(hollow.exit_status, 1);
  EXPECT_NE(hollow.output.find("no members"), std::string::npos) << hollow.output;
  EXPECT_EQ(snapshot(root.path()), before);
  EXPECT_EQ(fs::status(archive("locked")).permissions(), fs::perms(0444));
}

TEST_F(ArchiveToolsTest, WrongCommandLinesShowTheUsage) {
  // No arguments, an unknown option, and an archive without a member to extract each get the usage
  // and status 1. Asking for it with /? is no error and gives 0.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-x", "RLE"}, {"RLE"}}) {
    const ProcessResult result = pkunzip(args);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.output.starts_with("Usage: PKUNZIP")) << result.output;
  }
  const ProcessResult wrong = pkzip({"-q", "RLE"}, "");
  EXPECT_EQ(wrong.exit_status, 1);
  EXPECT_TRUE(wrong.output.starts_with("Usage: PKZIP")) << wrong.output;
  EXPECT_EQ(pkunzip({"/?"}).exit_status, 0);
  EXPECT_EQ(pkzip({"/?"}, "").exit_status, 0);
  const ProcessResult missing = pkunzip({"-v", "\\LOGOS\\NONE"});
  EXPECT_EQ(missing.exit_status, 1);
  // The message repeats the path as typed, with the .ZIP that the program added to it.
  EXPECT_EQ(missing.output, "Archive not found: \\LOGOS\\NONE.ZIP\r\n");
}

}  // namespace
}  // namespace rotela::archive
