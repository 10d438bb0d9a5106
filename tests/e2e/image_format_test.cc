// Image drives in every container that emulators use, each made by its own
// tool (qemu-img, bximage) and the VHD, HDI and HDX also byte by byte from
// their published layouts: rotated in their own form, checked by QEMU's
// tools and fsck.fat, their container's own fields and any parent untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fat_image.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

const std::string kWinCnf = std::string("CNF\x1a\0", 5) + std::string(2500, 'c');
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(800, 'v');
const std::vector<std::pair<std::string, std::string>> kLogos = {
    {"a.rle", "RLE" + std::string(20000, 'a')},
    {"b.rle", "RLE" + std::string(900, 'b')},
    {"c.rle", "RLE" + std::string(9000, 'c')}};

std::map<std::string, std::string> driveFiles() {
  return {{"WINDOWS/SYSTEM/WIN.CNF", kWinCnf},
          {"WINDOWS/SYSTEM/VGALOGO.LGO", kVgaLogo},
          {"WINDOWS/WIN.COM", "the first WIN.COM"},
          {"WINDOWS/RLE/RLE.ZIP", zipOf(kLogos)},
          {"AUTOEXEC.BAT", "@ECHO OFF\r\n"}};
}

ProcessResult run(const std::vector<std::string>& argv) {
  return runProcess(argv, {".", {{"MTOOLS_SKIP_CHECK", "1"}}, ""});
}

std::string qemuImg() { return hostProgram("qemu-img", "qemu-utils"); }

void putLittle(std::string& bytes, std::size_t at, std::uint64_t value, int length) {
  for (int i = 0; i < length; ++i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}
void putBig(std::string& bytes, std::size_t at, std::uint64_t value, int length) {
  for (int i = length - 1; i >= 0; --i, value >>= 8)
    bytes[at + i] = static_cast<char>(value & 0xFF);
}

// A VHD footer as Microsoft's published VHD format lays it out, for a disk of
// 80 cylinders, 2 heads and 18 sectors: a floppy's 1,474,560 bytes.
std::string vhdFooter(std::uint32_t type, std::uint64_t data_offset, std::uint64_t disk_bytes) {
  std::string footer(512, '\0');
  footer.replace(0, 8, "conectix");
  putBig(footer, 8, 2, 4);            // features: reserved
  putBig(footer, 12, 0x00010000, 4);  // format version
  putBig(footer, 16, data_offset, 8);
  footer.replace(28, 4, "rtst");  // creator application
  putBig(footer, 32, 0x00010000, 4);
  footer.replace(36, 4, "Wi2k");
  putBig(footer, 40, disk_bytes, 8);  // original size
  putBig(footer, 48, disk_bytes, 8);  // current size
  putBig(footer, 56, 80, 2);          // cylinders
  footer[58] = 2;                     // heads
  footer[59] = 18;                    // sectors per track
  putBig(footer, 60, type, 4);
  for (int i = 0; i < 16; ++i) footer[68 + i] = static_cast<char>(0x40 + i);  // unique id
  std::uint32_t sum = 0;
  for (const unsigned char c : footer) sum += c;
  putBig(footer, 64, ~sum, 4);
  return footer;
}

// A dynamic VHD: the footer's copy, the dynamic header, the block table, the
// blocks that hold data (each its sector bitmap first; blocks of zeros are
// left out, so that a write there allocates one), and the footer. Blocks of
// 8 KB, so that a rotation on a floppy allocates some.
std::string dynamicVhdByHand(const std::string& raw) {
  constexpr std::uint64_t kBlock = 8 << 10;
  const std::uint64_t entries = (raw.size() + kBlock - 1) / kBlock;
  const std::uint64_t table_bytes = (entries * 4 + 511) / 512 * 512;
  const std::string footer = vhdFooter(3, 512, raw.size());
  std::string header(1024, '\0');
  header.replace(0, 8, "cxsparse");
  putBig(header, 8, 0xFFFFFFFFFFFFFFFF, 8);  // no further data
  putBig(header, 16, 1536, 8);               // the table's offset
  putBig(header, 24, 0x00010000, 4);
  putBig(header, 28, entries, 4);
  putBig(header, 32, kBlock, 4);
  std::uint32_t sum = 0;
  for (const unsigned char c : header) sum += c;
  putBig(header, 36, ~sum, 4);
  std::string table(table_bytes, '\xff');
  std::string blocks;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::string data = raw.substr(i * kBlock, kBlock);
    if (data.find_first_not_of('\0') == std::string::npos) continue;
    data.resize(kBlock, '\0');
    putBig(table, i * 4, (1536 + table_bytes + blocks.size()) / 512, 4);
    blocks += std::string(512, '\xff') + data;
  }
  return footer + header + table + blocks + footer;
}

// The geometry that 86Box's HDI and HDX headers both keep at offset 16:
// sector size, sectors a track, heads and cylinders.
void putGeometry(std::string& header) {
  putLittle(header, 16, 512, 4);
  putLittle(header, 20, 18, 4);
  putLittle(header, 24, 2, 4);
  putLittle(header, 28, 80, 4);
}

// 86Box's HDI: eight little-endian words in a 4 KB header, then the disk.
std::string hdiByHand(const std::string& raw) {
  std::string header(4096, '\0');
  putLittle(header, 8, 4096, 4);
  putLittle(header, 12, raw.size(), 4);
  putGeometry(header);
  return header + raw;
}

// 86Box's HDX: its signature and the disk's size in a 40-byte header.
std::string hdxByHand(const std::string& raw) {
  std::string header(40, '\0');
  header.replace(0, 8, std::string("\x59\x54\x44\x44\x20\xa8\x78\xd7", 8));
  putLittle(header, 8, raw.size(), 8);
  putGeometry(header);
  return header + raw;
}

struct Format {
  const char* name;
  const char* qemu;           ///< QEMU's driver, to read it back; empty for a raw kind
  std::uint64_t data_offset;  ///< a raw kind's header
  bool checks;                ///< whether qemu-img check applies
};

const Format kFormats[] = {
    {"Qcow2", "qcow2", 0, true},
    {"Qcow2OverABackingFile", "qcow2", 0, true},
    {"DynamicVhdByQemuImg", "vpc", 0, false},
    {"DynamicVhdByHand", "vpc", 0, false},
    {"FixedVhdByQemuImg", "vpc", 0, false},
    {"Vdi", "vdi", 0, true},
    {"VmdkMonolithicSparse", "vmdk", 0, true},
    {"VmdkMonolithicFlat", "vmdk", 0, true},
    {"HdiByHand", "", 4096, false},
    {"HdxByHand", "", 40, false},
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// One disk image in its container, made from a FAT12 floppy of the drive's files.
class Container {
 public:
  explicit Container(const Format& format) : format_(format) {
    const FatImage floppy(ImageLayout::floppy, driveFiles());
    const std::string raw = floppy.bytes();
    path_ = dir_ / "win31.disk";
    const std::string name = format.name;
    const auto convert = [&](std::vector<std::string> options) {
      std::vector<std::string> argv = {qemuImg(), "convert", "-f", "raw", "-O", format.qemu};
      argv.insert(argv.end(), options.begin(), options.end());
      argv.push_back(floppy.path());
      argv.push_back(path_);
      const ProcessResult made = run(argv);
      if (made.exit_status != 0) throw std::runtime_error(made.errors);
    };
    if (name == "Qcow2OverABackingFile") {
      parent_ = dir_ / "base.qcow2";
      path_ = dir_ / "win31.qcow2";
      run({qemuImg(), "convert", "-f", "raw", "-O", "qcow2", floppy.path(), parent_});
      run({qemuImg(), "create", "-q", "-f", "qcow2", "-b", "base.qcow2", "-F", "qcow2", path_});
      parent_bytes_ = readFile(parent_).value();
    } else if (name == "DynamicVhdByHand") {
      writeFile(path_, dynamicVhdByHand(raw));
    } else if (name == "HdiByHand") {
      writeFile(path_, hdiByHand(raw));
    } else if (name == "HdxByHand") {
      writeFile(path_, hdxByHand(raw));
    } else if (name == "DynamicVhdByQemuImg") {
      convert({"-o", "subformat=dynamic"});
    } else if (name == "FixedVhdByQemuImg") {
      convert({"-o", "subformat=fixed"});
    } else if (name == "VmdkMonolithicFlat") {
      convert({"-o", "subformat=monolithicFlat"});
    } else {
      convert({});
    }
  }

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::map<std::string, std::string> env() const {
    return {{"DOSDRIVE_C", path_}, {"ROTELA_SOUND", "none"}};
  }

  /// The disk as a raw file, read back through QEMU or past the header.
  [[nodiscard]] std::string raw(const TempDir& into) const {
    const std::string out = into / "raw.img";
    if (*format_.qemu) {
      const ProcessResult done =
          run({qemuImg(), "convert", "-f", format_.qemu, "-O", "raw", path_, out});
      if (done.exit_status != 0) throw std::runtime_error(done.errors);
    } else {
      writeFile(out, readFile(path_).value().substr(format_.data_offset));
    }
    return out;
  }

  /// What the container says of itself, less what changes with every write.
  [[nodiscard]] std::string fields() const {
    std::string bytes = readFile(path_).value();
    const std::string name = format_.name;
    if (name.find("Vhd") != std::string::npos) {
      // The footer: sizes, geometry, disk type, unique id (the checksum follows them).
      return bytes.substr(bytes.size() - 512, 88);
    }
    if (!*format_.qemu) return bytes.substr(0, format_.data_offset);
    const ProcessResult info = run({qemuImg(), "info", "-U", "--output=json", path_});
    std::string kept;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
      // A VMDK's content id changes with its first write; sizes on the host grow.
      if (line.find("\"cid\"") != std::string::npos ||
          line.find("actual-size") != std::string::npos ||
          line.find("dirty-flag") != std::string::npos)
        continue;
      kept += line + "\n";
    }
    return kept;
  }

  [[nodiscard]] bool backed() const { return !parent_.empty(); }
  [[nodiscard]] bool parentUntouched() const { return readFile(parent_) == parent_bytes_; }

 private:
  Format format_;
  TempDir dir_;
  std::string path_, parent_, parent_bytes_;
};

std::optional<std::string> fileIn(const std::string& raw, const std::string& name) {
  TempDir out;
  if (run({hostProgram("mcopy", "mtools"), "-n", "-i", raw, "::/" + name, out / "f"}).exit_status !=
      0)
    return std::nullopt;
  return readFile(out / "f");
}

class ContainerDrive : public testing::TestWithParam<Format> {};

TEST_P(ContainerDrive, FourRunsRotateInOrderAndTheContainerKeepsItsForm) {
  const Container disk(GetParam());
  const std::string fields = disk.fields();
  const auto size_before = fs::file_size(disk.path());
  TempDir elsewhere;
  for (const std::string expected : {"a", "b", "c", "a"}) {
    SCOPED_TRACE("run installing " + expected);
    const ProcessResult result =
        runProcess({binaryDir() + "/rotela", "{*}"}, {elsewhere.path(), disk.env(), ""});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    if (GetParam().checks) {
      const ProcessResult check = run({qemuImg(), "check", "-q", disk.path()});
      EXPECT_EQ(check.exit_status, 0) << check.output << check.errors;
    }
    TempDir out;
    const std::string raw = disk.raw(out);
    const ProcessResult fsck = run({hostProgram("fsck.fat", "dosfstools"), "-n", raw});
    EXPECT_EQ(fsck.exit_status, 0) << fsck.output;
    std::string logo;
    for (const auto& [name, bytes] : kLogos)
      if (name == expected + ".rle") logo = bytes;
    EXPECT_EQ(fileIn(raw, "WINDOWS/WIN.COM"), kWinCnf + kVgaLogo + logo);
    EXPECT_EQ(fileIn(raw, "WINDOWS/WINCOM.SAV"), "the first WIN.COM");
    EXPECT_EQ(disk.fields(), fields) << "the container's own fields changed";
    if (disk.backed()) {
      EXPECT_TRUE(disk.parentUntouched()) << "the backing file changed";
    }
    EXPECT_FALSE(exists(disk.path() + ".rotela-journal"));
  }
  // The runs wrote where the VHD had no block: QEMU added blocks and moved the
  // footer, which kept its fields.
  if (std::string(GetParam().name) == "DynamicVhdByHand") {
    EXPECT_GT(fs::file_size(disk.path()), size_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerDrive, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Bochs' growing image: QEMU's driver only reads it, so rotela-logo reads it
// and rotela refuses it, saying why, and leaves it as it was.
TEST(BochsGrowingImage, IsReadAndNotChanged) {
  const FatImage floppy(ImageLayout::floppy, driveFiles());
  TempDir dir;
  const std::string path = dir / "c.img";
  const ProcessResult made = run({hostProgram("bximage", "bximage"), "-q", "-func=convert",
                                  "-imgmode=growing", floppy.path(), path});
  ASSERT_EQ(made.exit_status, 0) << made.output << made.errors;
  const std::string before = readFile(path).value();
  const std::map<std::string, std::string> env = {{"DOSDRIVE_C", path}, {"ROTELA_SOUND", "none"}};
  const ProcessResult current =
      runProcess({binaryDir() + "/rotela-logo", "current"}, {dir.path(), env, ""});
  EXPECT_EQ(current.exit_status, 0) << current.errors;
  EXPECT_NE(current.output.find("Next: A.RLE"), std::string::npos) << current.output;
  const ProcessResult rotated = runProcess({binaryDir() + "/rotela", "{*}"}, {dir.path(), env, ""});
  EXPECT_EQ(rotated.exit_status, 1);
  EXPECT_NE(rotated.errors.find("only reads"), std::string::npos) << rotated.errors;
  EXPECT_TRUE(readFile(path) == before);
}

}  // namespace
}  // namespace rotela::test
