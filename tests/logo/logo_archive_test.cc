// rotela-logo's archive work: names that lose no logo, edits that a rotation
// at the same time never undoes, the catalogue judged against what the built
// rotela really does, any drive, bounded memory and confinement.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "logo/bmp.h"
#include "logo/logo_check.h"
#include "logo/logo_names.h"
#include "support/fat_image.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

using logo::chosenLogoName;
using logo::freeLogoName;
using logo::logoStemFor;
using logo::TakenNames;

TEST(LogoNames, ComeFromThePictureAsPeopleWouldNameThem) {
  // Punctuation goes, letters become capitals and the stem has at most eight characters. "é"
  // leaves nothing to use, so the stem falls back to LOGO, and the dot that starts ".hidden" does
  // not begin an extension.
  const std::pair<const char*, const char*> stems[] = {
      {"photos/holiday.jpg", "HOLIDAY"},
      {"My Cat (2).png", "MYCAT2"},
      {"averyverylongname.png", "AVERYVER"},
      {"imagick-logo.png", "IMAGICK"},  // not IMAGICK-: punctuation is dropped
      {"storm-panorama.jpg", "STORM"},  // whole words, not STORM-PA
      {"IMG_20230101_1234.jpg", "IMG20230"},
      {"é.png", "LOGO"},
      {".hidden", "HIDDEN"},
  };
  for (const auto& [picture, stem] : stems) EXPECT_EQ(logoStemFor(picture), stem) << picture;

  // These are names as an archive may hold them, with small letters, a folder or more than eight
  // characters; each takes the short name that DOS would see.
  TakenNames taken;
  for (const char* name : {"astronau.rle", "ASTRON~1.RLE", "logos/sky.rle", "elephants.rle"}) {
    taken.add(name);
  }
  // The stem is cut so that it and its number fit in eight characters: ASTRON and ~2 make 8, while
  // SKY~1 has room for the whole stem.
  const std::pair<const char*, const char*> names[] = {
      {"ASTRONAU", "ASTRON~2.RLE"},  // taken in another case, and ~1 too
      {"SKY", "SKY~1.RLE"},          // PKUNZIP finds logos/sky.rle as SKY.RLE
      {"ELEPHANT", "ELEPHA~1.RLE"},  // a run reads elephants.rle as ELEPHANT.RLE
      {"NUL", "NUL~1.RLE"},          // a device, never a file
      {"MOON", "MOON.RLE"},
  };
  for (const auto& [stem, name] : names) EXPECT_EQ(freeLogoName(stem, taken), name) << stem;

  // A name that the user chose is completed but not bent to fit: "toolongname" is refused here,
  // where a picture's stem would be cut to eight letters.
  EXPECT_EQ(chosenLogoName("sunset"), "SUNSET.RLE");
  EXPECT_EQ(chosenLogoName("Sunset.rle"), "SUNSET.RLE");
  for (const char* bad : {"sun set", "toolongname", "con", "a+b", ".rle"}) {
    EXPECT_THROW((void)chosenLogoName(bad), posix::Refusal) << bad;
  }
}

// Relative picture names are looked up in dir. A test that gives the archive as a DOS path must
// also pass the drive's settings in env, which is empty by default.
ProcessResult logoTool(const std::vector<std::string>& args, const std::string& dir,
                       const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {binaryDir() + "/rotela-logo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {dir, env, ""});
}

// The argument list is a copy, since the program's path is put in front of it.
ProcessResult tool(const std::string& name, const std::string& package,
                   std::vector<std::string> args, const std::string& dir = ".") {
  args.insert(args.begin(), hostProgram(name, package));
  return runProcess(args, {dir, {}, ""});
}

// The demo's logos, by name: distinct bytes, so WIN.COM tells which was installed.
std::map<std::string, std::string> demoLogos() {
  const std::string archive = std::string(ROTELA_DEMO_DRIVE) + "/WINDOWS/RLE/RLE.ZIP";
  std::map<std::string, std::string> logos;
  for (const char* name : {"SUNSET.RLE", "CHECKS.RLE", "RINGS.RLE", "FRAME.RLE"}) {
    // Option -p writes the bare bytes of the member to standard output. They come from the demo
    // drive itself, so this works although the fixture deletes the archive in its own copy.
    logos[name] = tool("unzip", "unzip", {"-p", archive, name}).output;
  }
  return logos;
}

// A copy of the demo drive, its archive made anew for each test.
class LogoArchiveDrive : public testing::Test {
 protected:
  LogoArchiveDrive() {
    std::filesystem::copy(ROTELA_DEMO_DRIVE, drive_.path(),
                          std::filesystem::copy_options::recursive);
    // Both zip and 7z add to an archive that exists, so the demo's logos would otherwise mix with
    // those of the test. A test has to make its archive before it runs a tool on it.
    std::filesystem::remove(archive());
  }
  [[nodiscard]] std::string archive() const { return drive_ / "WINDOWS/RLE/RLE.ZIP"; }
  [[nodiscard]] std::map<std::string, std::string> env() const {
    return {{"DOSDRIVE_C", drive_.path()}, {"ROTELA_SOUND", "none"}};
  }
  // Adds `members` (name, bytes) to the archive with `argv` (zip or 7z and options).
  void zipInto(std::vector<std::string> argv,
               const std::vector<std::pair<std::string, std::string>>& members) {
    // The members are written as real files and named on the command line after the archive, so
    // names that differ in case alone need a host that tells them apart. The ASSERT at the end
    // leaves this helper, not the test that called it.
    TempDir source;
    argv.push_back(archive());
    for (const auto& [name, bytes] : members) {
      writeFile(source / name, bytes);
      argv.push_back(name);
    }
    ASSERT_EQ(runProcess(argv, {source.path(), {}, ""}).exit_status, 0) << argv[0];
  }
  void zip(const std::vector<std::pair<std::string, std::string>>& members) {
    // Option -X leaves out the host's extra file attributes, and -q keeps zip quiet.
    zipInto({hostProgram("zip", "zip"), "-q", "-X"}, members);
  }
  // Started in the root folder, so the drive must be found through DOSDRIVE_C and not through the
  // current directory.
  ProcessResult rotela() { return runProcess({binaryDir() + "/rotela"}, {"/", env(), ""}); }
  [[nodiscard]] std::string member(const std::string& name) const {
    // A member that is not there gives an empty string, not a failure, because the exit status is
    // dropped here.
    return tool("unzip", "unzip", {"-p", archive(), name}).output;
  }
  // The archive's comment is where the installed logo is recorded, so this tells which one the
  // last successful run chose.
  [[nodiscard]] std::string comment() const {
    return tool("unzip", "unzip", {"-zq", archive()}).output;
  }
  [[nodiscard]] std::set<std::string> memberNames() const {
    // A set drops order and repeats, so a name held twice in the archive would not show here.
    std::set<std::string> names;
    std::istringstream listing(tool("unzip", "unzip", {"-Z1", archive()}).output);
    for (std::string line; std::getline(listing, line);) names.insert(line);
    return names;
  }
  TempDir drive_;
};

TEST_F(LogoArchiveDrive, NameCollisionsLoseNoLogoAndReplaceSaysWhatItReplaced) {
  const std::map<std::string, std::string> logos = demoLogos();
  zip({{"CHECKS.RLE", logos.at("CHECKS.RLE")}, {"FRAME.RLE", logos.at("FRAME.RLE")}});
  TempDir pictures;
  // The contents differ from what the names suggest, so the bytes tell later which picture became
  // which member. "Checks!" loses its punctuation, so both files ask for CHECKS.RLE.
  writeFile(pictures / "checks.rle", logos.at("RINGS.RLE"));
  writeFile(pictures / "Checks!.rle", logos.at("SUNSET.RLE"));
  // Two more of one name: each a short name of its own, and said so.
  const ProcessResult added =
      logoTool({"add", archive(), "checks.rle", "Checks!.rle"}, pictures.path());
  ASSERT_EQ(added.exit_status, 0) << added.errors;
  EXPECT_NE(added.output.find("CHECKS~1.RLE: taken as it is, " +
                              logo::withCommas(logos.at("RINGS.RLE").size()) +
                              " bytes (CHECKS.RLE is taken in"),
            std::string::npos)
      << added.output;
  EXPECT_NE(added.output.find("CHECKS~2.RLE: taken as it is"), std::string::npos) << added.output;
  EXPECT_EQ(member("CHECKS.RLE"), logos.at("CHECKS.RLE"));
  EXPECT_EQ(member("CHECKS~1.RLE"), logos.at("RINGS.RLE"));
  EXPECT_EQ(member("CHECKS~2.RLE"), logos.at("SUNSET.RLE"));

  // A name chosen that is taken changes nothing, nor does one a run cannot install.
  const std::string three = *readFile(archive());
  // The last row names one member that exists and one that does not: a removal that cannot be done
  // in full must not be done in part.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "--name", "frame", archive(), "checks.rle"},
        {"add", "--name", "con", archive(), "checks.rle"},
        {"rename", archive(), "CHECKS~1.RLE", "frame"},
        {"remove", archive(), "CHECKS.RLE", "MISSING.RLE"}}) {
    const ProcessResult refused = logoTool(args, pictures.path());
    EXPECT_EQ(refused.exit_status, 1) << args[0] << " " << args[2];
    EXPECT_NE(refused.errors.find("rotela-logo: "), std::string::npos) << refused.errors;
    EXPECT_EQ(*readFile(archive()), three) << args[0] << " " << args[2];
  }
  EXPECT_NE(logoTool({"add", "--name", "frame", archive(), "checks.rle"}, pictures.path())
                .errors.find("FRAME.RLE is taken in " + archive() + ": give --replace"),
            std::string::npos);

  // With --replace the taken name is used again and no numbered one is made, so CHECKS.RLE now has
  // the bytes of the demo's RINGS.RLE.
  const ProcessResult replaced =
      logoTool({"add", "--replace", archive(), "checks.rle"}, pictures.path());
  ASSERT_EQ(replaced.exit_status, 0) << replaced.errors;
  EXPECT_NE(replaced.output.find("(replaced the CHECKS.RLE of " +
                                 logo::withCommas(logos.at("CHECKS.RLE").size()) + " bytes)"),
            std::string::npos)
      << replaced.output;
  EXPECT_EQ(member("CHECKS.RLE"), logos.at("RINGS.RLE"));
  EXPECT_EQ(member("FRAME.RLE"), logos.at("FRAME.RLE"));

  // make never overwrites a file in its folder either.
  writeFile(pictures / "RINGS.RLE", "mine");
  ASSERT_EQ(
      tool("convert", "imagemagick", {"-size", "64x48", "xc:blue", "rings.png"}, pictures.path())
          .exit_status,
      0);
  // Without -o the tool picks the next free name in the folder; with -o naming a file that exists,
  // it refuses instead.
  const ProcessResult made = logoTool({"make", "rings.png"}, pictures.path());
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  EXPECT_NE(made.output.find("RINGS~1.RLE"), std::string::npos) << made.output;
  EXPECT_NE(made.output.find("(RINGS.RLE is already here)"), std::string::npos) << made.output;
  EXPECT_EQ(*readFile(pictures / "RINGS.RLE"), "mine");
  EXPECT_EQ(logoTool({"make", "rings.png", "-o", "RINGS.RLE"}, pictures.path()).exit_status, 1);
  EXPECT_EQ(*readFile(pictures / "RINGS.RLE"), "mine");
  EXPECT_EQ(tool("unzip", "unzip", {"-tq", archive()}).exit_status, 0);
}

// Whether the picture of `width` by `height` lies centred on the logo in
// blocks of `scale` pixels, each one colour.
bool inBlocks(const logo::IndexedImage& logo, int width, int height, int scale) {
  // The scaled picture has to fit on the logo, or these corners turn negative and the loops read
  // outside it. At 16, a picture of 40 by 30 covers 640 by 480 pixels.
  const int x0 = (logo::kLogoWidth - width * scale) / 2,
            y0 = (logo::kLogoHeight - height * scale) / 2;
  for (int y = y0; y < y0 + height * scale; ++y) {
    for (int x = x0; x < x0 + width * scale; ++x) {
      // Compares a pixel with the top left one of its block: at scale 3, a pixel 7 to the right of
      // x0 is held against the one 6 to the right. Neighbouring blocks are not compared, so a
      // picture of one plain colour would pass at any scale.
      if (logo.at(x, y) != logo.at(x - (x - x0) % scale, y - (y - y0) % scale)) return false;
    }
  }
  return true;
}

TEST_F(LogoArchiveDrive, AddScalesAPictureAsMakeDoes) {
  TempDir pictures;
  for (const char* size : {"40x30", "200x150"}) {
    // A swirled gradient varies across the picture, so smooth scaling does not leave blocks of one
    // colour that inBlocks would accept.
    ASSERT_EQ(tool("convert", "imagemagick",
                   {"-size", size, "gradient:red-blue", "-swirl", "180",
                    std::string("g") + size + ".png"},
                   pictures.path())
                  .exit_status,
              0);
  }
  struct Case {
    const char* picture;
    const char* option;  // none: ""
    int width, height;
    int scale;  // of the blocks; 0: scaled smoothly
  };
  // Up to 160x120 in blocks unless --smooth, larger ones smooth unless --blocks.
  const Case cases[] = {{"g40x30.png", "", 40, 30, 16},
                        {"g40x30.png", "--smooth", 40, 30, 0},
                        {"g200x150.png", "", 200, 150, 0},
                        {"g200x150.png", "--blocks", 200, 150, 3}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + c.option);
    const std::string name = "CASE" + std::to_string(++n) + ".RLE";
    std::vector<std::string> add = {"add", "--name", name, archive(), c.picture};
    std::vector<std::string> make = {"make", c.picture, "-o", name};
    if (*c.option) {
      // For add the option goes right after the command and for make it goes last, so both places
      // are tried.
      add.insert(add.begin() + 1, c.option);
      make.push_back(c.option);
    }
    ASSERT_EQ(logoTool(add, pictures.path()).exit_status, 0);
    ASSERT_EQ(logoTool(make, pictures.path()).exit_status, 0);
    const std::string logo = member(name);
    // Both commands must give the same bytes for the same picture and option.
    EXPECT_EQ(logo, *readFile(pictures / name));
    const logo::IndexedImage bitmap = logo::decodeIndexedBmp(logo);
    // A smooth case has no block size of its own, so it is tested with the one that blocks would
    // have had, 16 for the small picture and 3 for the larger, and must fail that test.
    const int scale = c.scale ? c.scale : c.width == 40 ? 16 : 3;
    EXPECT_EQ(inBlocks(bitmap, c.width, c.height, scale), c.scale != 0);
  }
  const std::string before = *readFile(archive());
  // Options that contradict each other are a usage error with status 2, while the refused edits in
  // the other tests end with 1.
  EXPECT_EQ(logoTool({"add", "--blocks", "--smooth", archive(), "g40x30.png"}, pictures.path())
                .exit_status,
            2);
  EXPECT_EQ(*readFile(archive()), before);
}

TEST_F(LogoArchiveDrive, RenameTakesTheCommentAlongAndTheRotationGoesOnAfterIt) {
  const std::map<std::string, std::string> logos = demoLogos();
  zip({{"CHECKS.RLE", logos.at("CHECKS.RLE")},
       {"FRAME.RLE", logos.at("FRAME.RLE")},
       {"RINGS.RLE", logos.at("RINGS.RLE")}});
  // The first rotation takes the first name in order, and its record in the comment is what the
  // rename below has to follow.
  ASSERT_EQ(rotela().exit_status, 0);  // CHECKS.RLE
  ASSERT_EQ(comment(), "CHECKS.RLE \n");
  const ProcessResult renamed =
      logoTool({"rename", "\\windows\\rle\\rle.zip", "checks.rle", "Tiles"}, "/", env());
  ASSERT_EQ(renamed.exit_status, 0) << renamed.errors;
  EXPECT_EQ(renamed.output,
            "Renamed CHECKS.RLE to TILES.RLE in C:\\windows\\rle\\rle.zip; the comment that "
            "records it as installed names TILES.RLE now\n");
  EXPECT_EQ(comment(), "TILES.RLE\n");
  EXPECT_EQ(member("TILES.RLE"), logos.at("CHECKS.RLE"));
  ASSERT_EQ(rotela().exit_status, 0);
  // The renamed logo now sorts last, so the choice after it wraps round to the first name. The
  // blank at the end shows that rotela wrote this record; the tool's own, just above, has none.
  EXPECT_EQ(comment(), "FRAME.RLE \n");  // FRAME, RINGS, TILES: the one after TILES
  const ProcessResult removed =
      logoTool({"remove", "C:\\WINDOWS\\RLE\\RLE.ZIP", "tiles.rle", "RINGS.RLE"}, "/", env());
  ASSERT_EQ(removed.exit_status, 0) << removed.errors;
  EXPECT_EQ(memberNames(), std::set<std::string>{"FRAME.RLE"});
  // FRAME.RLE, the recorded logo, was not among those removed, so its record must stay as it was.
  EXPECT_EQ(comment(), "FRAME.RLE \n");
}

// Each row: an archive of the demo's FRAME and SUNSET and the members of the
// row. The built rotela is run as many times as the archive has members, and
// before each run `current` must say what that run installs; every member that
// no run installs must be named by `check`.
struct CatalogueRow {
  // Ends up in the name of the test, where GoogleTest takes letters, digits and underscores, so it
  // must not hold blanks.
  const char* what;
  // The second string is a key of demoLogos, and an unknown one makes at() throw.
  std::vector<std::pair<std::string, std::string>> members;  // name, which demo logo
  // The first entry is the program's name, which the test replaces with its path.
  std::vector<std::string> tool_options;                     // how they are zipped
};

// GoogleTest finds this function by its name and argument type. Without it, a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const CatalogueRow& row, std::ostream* out) { *out << row.what; }

class CatalogueTable : public LogoArchiveDrive, public testing::WithParamInterface<CatalogueRow> {};

TEST_P(CatalogueTable, CurrentAndCheckTellWhatTheRunsDo) {
  const CatalogueRow& row = GetParam();
  const std::map<std::string, std::string> logos = demoLogos();
  // The two plain logos are always packed by zip without further options, so encryption or another
  // compression method touches the row's own member alone.
  zip({{"FRAME.RLE", logos.at("FRAME.RLE")}, {"SUNSET.RLE", logos.at("SUNSET.RLE")}});
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [name, logo] : row.members) members.emplace_back(name, logos.at(logo));
  std::vector<std::string> argv = row.tool_options;
  argv[0] = hostProgram(argv[0], argv[0] == "7z" ? "7zip" : argv[0]);
  zipInto(argv, members);
  // The plain logos join the list after zipInto has run, or the row's tool would pack them a
  // second time.
  members.emplace_back("FRAME.RLE", logos.at("FRAME.RLE"));
  members.emplace_back("SUNSET.RLE", logos.at("SUNSET.RLE"));

  std::set<std::string> installed;
  // The count makes one run more than there are members, so with three members the fourth run also
  // tests the step after a full round.
  for (std::size_t run = 0; run <= members.size(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    // Has to come before the rotation, which changes the record that the answer rests on.
    const ProcessResult current = logoTool({"current"}, "/", env());
    const std::size_t next_at = current.output.find("Next: ");
    ASSERT_NE(next_at, std::string::npos) << current.output << current.errors;
    const std::string next_line = current.output.substr(next_at + 6);
    const ProcessResult rotated = rotela();
    const std::string win_com = *readFile(drive_ / "WINDOWS/WIN.COM");
    // The 23 below is the length of this text, so the logo's name starts right after it and ends
    // at the next blank.
    if (const std::size_t said = rotated.output.find("WIN.COM not rebuilt -- ");
        said != std::string::npos) {
      // Nothing installed: current must have said so, naming the same logo.
      const std::string logo =
          rotated.output.substr(said + 23, rotated.output.find(' ', said + 23) - said - 23);
      EXPECT_TRUE(next_line.starts_with(logo + ", which the next run cannot install"))
          << next_line << rotated.output;
      // WIN.COM still ends with the logo of an earlier run, so this run must not count as having
      // installed it.
      continue;
    }
    // The record has a blank after the name, so the part before the first blank is the logo.
    const std::string chosen = comment().substr(0, comment().find(' '));
    EXPECT_EQ(next_line, chosen + "\n") << rotated.output;
    for (const auto& [name, bytes] : members) {
      // The logo is the last piece joined into WIN.COM, so the file's end tells which member was
      // installed even where two names differ in case alone.
      if (win_com.ends_with(bytes)) installed.insert(name);
    }
  }
  const ProcessResult checked = logoTool({"check"}, "/", env());
  for (const auto& [name, bytes] : members) {
    if (installed.count(name)) continue;
    EXPECT_NE(checked.output.find("rle.zip: " + name + ": "), std::string::npos)
        << name << " is never installed\n"
        << checked.output;
  }
  // One member that was never installed is enough for check to end with 1.
  EXPECT_EQ(checked.exit_status, installed.size() == members.size() ? 0 : 1) << checked.output;
}

// The rows' own logos have the bytes of CHECKS or RINGS, which neither plain member uses, so the
// end of WIN.COM points to a single member.
INSTANTIATE_TEST_SUITE_P(
    Archives, CatalogueTable,
    testing::Values(
        CatalogueRow{"CaseTwin",
                     {{"RINGS.RLE", "RINGS.RLE"}, {"rings.rle", "CHECKS.RLE"}},
                     {"zip", "-q", "-X"}},
        CatalogueRow{"DeviceName", {{"CON.RLE", "CHECKS.RLE"}}, {"zip", "-q", "-X"}},
        CatalogueRow{"Blank", {{"A B.RLE", "CHECKS.RLE"}}, {"zip", "-q", "-X"}},
        CatalogueRow{"LongName", {{"astronaut.rle", "CHECKS.RLE"}}, {"zip", "-q", "-X"}},
        CatalogueRow{
            "Encrypted", {{"LOCKED.RLE", "CHECKS.RLE"}}, {"zip", "-q", "-X", "-e", "-P", "secret"}},
        CatalogueRow{
            "BZip2", {{"BZIP.RLE", "CHECKS.RLE"}}, {"7z", "a", "-bd", "-tzip", "-mm=BZip2"}}),
    [](const testing::TestParamInfo<CatalogueRow>& info) { return std::string(info.param.what); });

TEST_F(LogoArchiveDrive, ALinkOutOfTheDriveIsRefusedAsRotelaRefusesIt) {
  const std::map<std::string, std::string> logos = demoLogos();
  TempDir outside;
  {
    TempDir source;
    writeFile(source / "SECRET.RLE", logos.at("CHECKS.RLE"));
    // Option -z makes zip read an archive comment from standard input, which is empty here.
    ASSERT_EQ(
        tool("zip", "zip", {"-q", "-X", "-z", outside / "RLE.ZIP", "SECRET.RLE"}, source.path())
            .exit_status,
        0);
  }
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "the logo folder leads out" : "RLE.ZIP leads out");
    // remove_all does not follow links, so the second round clears the first round's link and
    // leaves the archive outside alone.
    std::filesystem::remove_all(drive_ / "WINDOWS/RLE");
    if (folder) {
      std::filesystem::create_directory_symlink(outside.path(), drive_ / "WINDOWS/RLE");
    } else {
      std::filesystem::create_directory(drive_ / "WINDOWS/RLE");
      std::filesystem::create_symlink(outside / "RLE.ZIP", archive());
    }
    const std::string outside_before = *readFile(outside / "RLE.ZIP");
    // True when RLE.ZIP itself is the link. When the folder is the link, the archive seen through
    // it is an ordinary file, so the value has to be remembered for each round.
    const bool was_link = std::filesystem::is_symlink(archive());
    EXPECT_EQ(rotela().output.find("SECRET"), std::string::npos);
    for (const char* command : {"current", "check"}) {
      const ProcessResult refused = logoTool({command}, "/", env());
      EXPECT_EQ(refused.exit_status, 1) << command;
      EXPECT_EQ(refused.output.find("SECRET"), std::string::npos) << command << refused.output;
      EXPECT_NE(refused.errors.find("rotela-logo: "), std::string::npos) << refused.errors;
    }
    // The picture may lie outside the drive; it is the archive's path that has to cause the
    // refusal.
    writeFile(outside / "logo/new.rle", logos.at("FRAME.RLE"));
    EXPECT_EQ(logoTool({"add", "\\windows\\rle\\rle.zip", outside / "logo/new.rle"}, "/", env())
                  .exit_status,
              1);
    EXPECT_EQ(*readFile(outside / "RLE.ZIP"), outside_before);
    // An edit that writes a new file and renames it into place would leave the outer archive
    // untouched but put a plain file where the link was.
    EXPECT_EQ(std::filesystem::is_symlink(archive()), was_link) << "the link was replaced";
  }
}

// Edits and rotations at once on one drive: every logo added stays, renamed
// and removed ones are as the edits left them, and no rotation repeats a logo.
// ROTELA_EDIT_ROUNDS sets the rounds (scripts/concurrency-soak.sh runs 40).
TEST_F(LogoArchiveDrive, EditsDuringRotationsLoseNothing) {
  const std::map<std::string, std::string> logos = demoLogos();
  zip({{"CHECKS.RLE", logos.at("CHECKS.RLE")}, {"FRAME.RLE", logos.at("FRAME.RLE")}});
  const char* setting = std::getenv("ROTELA_EDIT_ROUNDS");
  // Three rounds unless the variable is set. atoi gives 0 for text that is not a number, and then
  // no round is run at all.
  const int rounds = setting ? std::atoi(setting) : 3;
  TempDir pictures;
  std::vector<std::string> expected = {"CHECKS.RLE", "FRAME.RLE"};
  // Read after each run to learn its outcome, so the runs must follow one another and cannot share
  // this file at the same time.
  const std::string status_file = pictures / "status";
  std::map<std::string, std::string> run_env = env();
  run_env["ROTELA_STATUS"] = status_file;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "L" + std::to_string(round);
    writeFile(pictures / (name + ".rle"), logos.at(round % 2 ? "RINGS.RLE" : "SUNSET.RLE"));
    std::vector<std::string> outcomes;
    // The three rotations follow one another in this thread while the main thread edits. Only this
    // thread touches outcomes until the join, so the list needs no lock.
    std::thread rotations([&] {
      for (int run = 0; run < 3; ++run) {
        runProcess({binaryDir() + "/rotela", "{*}"}, {"/", run_env, ""});
        outcomes.push_back(readFile(status_file).value_or(""));
      }
    });
    const ProcessResult added =
        logoTool({"add", "\\WINDOWS\\RLE\\RLE.ZIP", pictures / (name + ".rle")}, "/", env());
    const ProcessResult renamed =
        logoTool({"rename", "\\WINDOWS\\RLE\\RLE.ZIP", name + ".RLE", "R" + std::to_string(round)},
                 "/", env());
    // The join has to come before the ASSERTs: one that failed would leave the function with the
    // thread still joinable, and its destructor would end the whole program.
    rotations.join();
    ASSERT_EQ(added.exit_status, 0) << added.errors;
    ASSERT_EQ(renamed.exit_status, 0) << renamed.errors;
    // The name L0.RLE must be gone and R0.RLE there after round 0, so an edit undone by a rotation
    // shows as a wrong set of names.
    expected.push_back("R" + std::to_string(round) + ".RLE");
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_TRUE(outcomes[i].starts_with("installed ")) << outcomes[i];
      // The list starts empty in each round, so repeats are looked for among its three runs and
      // not across two rounds.
      if (i > 0) {
        EXPECT_NE(outcomes[i], outcomes[i - 1]) << "a rotation repeated its logo";
      }
    }
    EXPECT_EQ(memberNames(), std::set<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(tool("unzip", "unzip", {"-tq", archive()}).exit_status, 0);
  }
}

TEST(LogoImageDrive, EveryCommandWorksThroughTheImage) {
  const std::map<std::string, std::string> logos = demoLogos();
  const std::string demo = ROTELA_DEMO_DRIVE;
  // The drive is a disk image here and not a folder, with an archive of just one logo and nothing
  // recorded as installed.
  FatImage image(ImageLayout::floppy,
                 {{"WINDOWS/SYSTEM/WIN.CNF", *readFile(demo + "/WINDOWS/SYSTEM/WIN.CNF")},
                  {"WINDOWS/SYSTEM/VGALOGO.LGO", *readFile(demo + "/WINDOWS/SYSTEM/VGALOGO.LGO")},
                  {"WINDOWS/WIN.COM", *readFile(demo + "/WINDOWS/WIN.COM")},
                  {"WINDOWS/RLE/RLE.ZIP", zipOf({{"FRAME.RLE", logos.at("FRAME.RLE")}})}});
  std::map<std::string, std::string> env = image.env();
  env["ROTELA_SOUND"] = "none";
  TempDir work;
  writeFile(work / "checks.rle", logos.at("CHECKS.RLE"));
  const auto run = [&](const std::vector<std::string>& args) {
    const ProcessResult result = logoTool(args, work.path(), env);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a lambda that
    // returns a result does not allow.
    EXPECT_EQ(result.exit_status, 0) << args[0] << ": " << result.errors;
    return result;
  };
  const auto archiveInImage = [&] {
    // unzip cannot look inside the disk image, so the archive is first taken out into a host file.
    writeFile(work / "image.zip", image.file("WINDOWS/RLE/RLE.ZIP").value_or(""));
    return tool("unzip", "unzip", {"-Z1", work / "image.zip"}).output;
  };
  run({"add", "\\WINDOWS\\RLE\\RLE.ZIP", "checks.rle"});
  EXPECT_EQ(archiveInImage(), "FRAME.RLE\nCHECKS.RLE\n");
  run({"rename", "\\WINDOWS\\RLE\\RLE.ZIP", "CHECKS.RLE", "TILES"});
  // The listing is compared as text, so the order counts too: a renamed member keeps its place.
  EXPECT_EQ(archiveInImage(), "FRAME.RLE\nTILES.RLE\n");
  EXPECT_EQ(run({"current"}).output,
            "Installed: none recorded in C:\\windows\\rle\\rle.zip\nNext: FRAME.RLE\n");
  EXPECT_NE(run({"check"}).output.find("2 logos checked: all good"), std::string::npos);
  run({"show", "\\WINDOWS\\RLE\\RLE.ZIP", "TILES.RLE", "-o", work / "tiles.png"});
  // A PNG file starts with the byte 0x89 and then the letters PNG, hence the offset of 1. If the
  // file is missing, substr throws on the empty string and the test fails as well.
  EXPECT_EQ(readFile(work / "tiles.png").value_or("").substr(1, 3), "PNG");
  run({"sheet", "-o", work / "sheet.png"});
  EXPECT_EQ(readFile(work / "sheet.png").value_or("").substr(1, 3), "PNG");
  run({"remove", "\\WINDOWS\\RLE\\RLE.ZIP", "tiles.rle"});
  EXPECT_EQ(archiveInImage(), "FRAME.RLE\n");
  EXPECT_TRUE(image.clean());

  // A folder the image lacks is not made in the staging, where it would be lost.
  const std::string before = image.bytes();
  const ProcessResult refused =
      logoTool({"add", "C:\\LOGOS\\RLE.ZIP", "checks.rle"}, work.path(), env);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.errors.find("make the folder first"), std::string::npos) << refused.errors;
  // Compares the whole image byte for byte, so a folder or an entry made on the way to the refusal
  // would show.
  EXPECT_TRUE(image.bytes() == before);
}

// --- Memory: archives made here, sparse, so that the tools alone are measured.

void put16(std::string& out, std::uint32_t value) {
  // Low byte first, as ZIP stores its numbers; anything above 16 bits is dropped.
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  // The low half goes first, so 0x04034b50 comes out as the bytes 50 4B 03 04, which start with
  // the letters PK.
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The offset and size are 64 bits wide here but are written as 32, so both must stay below 4 GiB.
// The one size serves as compressed and uncompressed length, since the data is stored as it is.
struct StoredMember {
  std::string name;
  std::uint64_t header_at = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// The fields that a local header and a directory entry share, from the
// version needed to extract to the name's length.
void putSharedFields(std::string& out, const StoredMember& m) {
  put16(out, 10);
  put16(out, 0);
  put16(out, 0);  // stored
  // The time is the low half, 0, and the date the high half, 0x0021: day 1, month 1 and year 0,
  // counted from 1980.
  put32(out, 0x00210000);
  put32(out, m.crc);
  put32(out, static_cast<std::uint32_t>(m.size));
  put32(out, static_cast<std::uint32_t>(m.size));
  put16(out, static_cast<std::uint32_t>(m.name.size()));
}

std::string localHeader(const StoredMember& m) {
  std::string out;
  put32(out, 0x04034b50);
  putSharedFields(out, m);
  // No extra field, so the fixed part has 30 bytes and the data starts right after the name.
  put16(out, 0);
  return out + m.name;
}

std::string directoryEntry(const StoredMember& m) {
  std::string out;
  put32(out, 0x02014b50);
  put16(out, 20);
  putSharedFields(out, m);
  // Four empty fields: the lengths of the extra field and the comment, the disk number and the
  // internal attributes. The external attributes follow as a 32-bit zero.
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  put32(out, 0);
  // Points to the local header counted from the start of the file; several entries may give the
  // same offset.
  put32(out, static_cast<std::uint32_t>(m.header_at));
  return out + m.name;
}

// The end records: Zip64 ones as well when the count needs them.
std::string endRecords(std::uint64_t count, std::uint64_t directory_at,
                       std::uint64_t directory_bytes) {
  std::string out;
  // The ordinary end record has 16 bits for the count, too few for 70,000. Only the count brings
  // in the Zip64 records, so the directory's offset and size still have to fit in 32 bits.
  const bool zip64 = count > 0xFFFF;
  if (zip64) {
    const std::uint64_t zip64_at = directory_at + directory_bytes;
    put32(out, 0x06064b50);
    // The size of the rest of this record, without its signature and this field: 56 - 12 = 44
    // bytes.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, directory_bytes);
    put64(out, directory_at);
    // The locator, which readers find just before the ordinary end record; it gives the place of
    // the Zip64 record written above.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, zip64_at);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // 0xFFFF sends the reader to the Zip64 record for the true count. The two fields are the entries
  // on this disk and in all, equal for an archive in one piece.
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  put16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  put32(out, static_cast<std::uint32_t>(directory_bytes));
  put32(out, static_cast<std::uint32_t>(directory_at));
  put16(out, 0);
  return out;
}

// The CRC-32 of `bytes` zeros, without reading them.
std::uint32_t zerosCrc(std::uint64_t bytes) {
  const std::string mebibyte(1 << 20, '\0');
  // Computed once and used again for each full block, which saves running over the same zeros.
  const uLong block = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), 1 << 20);
  uLong crc = 0;
  for (std::uint64_t left = bytes; left > 0;) {
    const std::uint64_t now = std::min<std::uint64_t>(left, 1 << 20);
    const uLong piece =
        now == (1u << 20)
            ? block
            : crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), static_cast<uInt>(now));
    // Joins two checksums from their values and the second one's length. For 2,000,000,000 zeros
    // that takes 1907 full blocks and a last piece of 365,568 bytes. Starting from 0, the checksum
    // of nothing, makes the first step give the piece's own value.
    crc = crc32_combine(crc, piece, static_cast<z_off_t>(now));
    left -= now;
  }
  return static_cast<std::uint32_t>(crc);
}

// Two honest members of 2,000,000,000 zeros each, their data a hole in the file.
void writeTwoHugeMembers(const std::string& path) {
  constexpr std::uint64_t kSize = 2000000000;
  const std::uint32_t crc = zerosCrc(kSize);
  std::ofstream out(path, std::ios::binary);
  std::vector<StoredMember> members = {{"ZEROS1.RLE", 0, kSize, crc},
                                       {"ZEROS2.RLE", 0, kSize, crc}};
  std::uint64_t at = 0;
  for (StoredMember& m : members) {
    m.header_at = at;
    const std::string header = localHeader(m);
    // Seeking past the end and writing there leaves a hole that reads as zeros, which is the data
    // that the checksum was made for. A header takes 30 + 10 bytes, so the second one is at
    // 2,000,000,040 and the directory at 4,000,000,080, still within 32 bits.
    out.seekp(static_cast<std::streamoff>(at));
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    at += header.size() + m.size;
  }
  std::string directory;
  for (const StoredMember& m : members) directory += directoryEntry(m);
  // The size is read before the end records are appended, so it covers the two directory entries
  // alone.
  directory += endRecords(members.size(), at, directory.size() - 0);
  out.seekp(static_cast<std::streamoff>(at));
  out.write(directory.data(), static_cast<std::streamsize>(directory.size()));
}

// 70,000 directory entries that share one local header and its logo.
void writeSharedHeaderEntries(const std::string& path, const std::string& logo) {
  StoredMember shared{
      "L0.RLE", 0, logo.size(),
      static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(logo.data()), static_cast<uInt>(logo.size())))};
  std::string bytes = localHeader(shared) + logo;
  const std::uint64_t directory_at = bytes.size();
  constexpr std::uint64_t kEntries = 70000;
  for (std::uint64_t i = 0; i < kEntries; ++i) {
    // The copy keeps offset 0, the size and the checksum, and just the name changes. The local
    // header goes on saying L0.RLE, so the first entry is the one whose two names agree.
    StoredMember entry = shared;
    entry.name = "L" + std::to_string(i) + ".RLE";
    bytes += directoryEntry(entry);
  }
  // With 70,000 entries this adds the Zip64 records too, placed right after the directory.
  bytes += endRecords(kEntries, directory_at, bytes.size() - directory_at);
  writeFile(path, bytes);
}

TEST_F(LogoArchiveDrive, CheckCurrentAndShowStayUnder64MBWhateverTheArchiveHolds) {
  const std::string checks = demoLogos().at("CHECKS.RLE");
  TempDir out;
  for (const bool huge : {true, false}) {
    SCOPED_TRACE(huge ? "two members of 2 GB" : "70,000 entries sharing one local header");
    if (huge) {
      writeTwoHugeMembers(archive());
    } else {
      writeSharedHeaderEntries(archive(), checks);
    }
    const ProcessResult checked = logoTool({"check"}, "/", env());
    EXPECT_EQ(checked.exit_status, 1) << checked.errors;
    // The last member is looked for, so check must have gone through the archive to its end and
    // not stopped at the first problem.
    EXPECT_NE(checked.output.find(huge ? "ZEROS2.RLE: rotela skips it" : "L69999.RLE: beyond"),
              std::string::npos)
        << checked.output.substr(0, 2000) << checked.errors;
    const ProcessResult current = logoTool({"current"}, "/", env());
    // Neither huge member can be installed, so there is no next logo; among the shared entries the
    // first one is fine.
    EXPECT_NE(current.output.find(huge ? "Next: none" : "Next: L0.RLE"), std::string::npos)
        << current.output << current.errors;
    const ProcessResult shown = logoTool({"show", archive(), "-o", out / "shown.png"}, "/", env());
    EXPECT_EQ(shown.exit_status, huge ? 1 : 0) << shown.errors;
  }
#ifdef __SANITIZE_ADDRESS__
  // Returns from the test here, so the checks above still count and just the measurement is left
  // out.
  GTEST_SKIP() << "the sanitizers' shadow memory would be measured, not the tools'";
#endif
  // The largest resident set of any child of this test: the tools above, and unzip.
  rusage usage{};
  // For children, ru_maxrss is the largest single one that was waited for, not their sum. It
  // covers the whole life of this process, so programs started by earlier tests in the same
  // process count too.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  // Linux gives the value in units of 1024 bytes, so the bound is 65,536 of them, or 64 MiB.
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes";
}

}  // namespace
}  // namespace rotela::test
