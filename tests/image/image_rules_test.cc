// The rules of image drives as tables: which container a file is, where its
// FAT file system lies, the partition setting, which files a run stages, how
// mdir's listing is read and which entry a DOS name meets.
#include <gtest/gtest.h>

#include "image/container_format.h"
#include "image/fat_volume.h"
#include "image/mtools.h"
#include "image/staging.h"
#include "posix/refusal.h"

namespace rotela::image {
namespace {

// Stores the low `length` bytes of `value` from `at` on, lowest byte first: 512 in two bytes
// becomes 00 02. Higher bytes are dropped, and the string must already reach `at + length`,
// because indexing does not grow it.
void putLittle(std::string& bytes, std::size_t at, std::uint64_t value, int length) {
  for (int i = 0; i < length; ++i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

// A FAT boot sector: 512-byte sectors, `total` of them.
std::string bootSector(std::uint32_t total = 2880) {
  std::string sector(512, '\0');
  sector[0] = '\xEB';
  putLittle(sector, 11, 512, 2);
  sector[13] = 1;
  putLittle(sector, 14, 1, 2);
  sector[16] = 2;
  // A count that fits 16 bits goes into the short field at 19, a larger one into the 32-bit field
  // at 32, and the unused field stays zero, which tells a FAT reader where to look. 2880 lands at
  // 19; 70000 would land at 32.
  if (total < 65536) {
    putLittle(sector, 19, total, 2);
  } else {
    putLittle(sector, 32, total, 4);
  }
  sector[510] = '\x55';
  sector[511] = '\xAA';
  return sector;
}

// The disk type is a big-endian 32-bit number at offset 60, so writing its low byte at 63 is
// enough for the small values used here: 2 for fixed, 3 for dynamic, 4 for differencing.
// Everything after the cookie but this byte stays zero.
std::string vhdFooter(std::uint32_t type) {
  std::string footer(512, '\0');
  footer.replace(0, 8, "conectix");
  footer[63] = static_cast<char>(type);
  return footer;
}

// 86Box's HDI header: zero, type, header size, data size, sector size, geometry.
std::string hdiHeader(std::uint32_t header_bytes, std::uint32_t cylinders) {
  std::string header(header_bytes, '\0');
  putLittle(header, 8, header_bytes, 4);
  // The data size must agree with the geometry stored below it. Two cylinders give 2 * 16 * 63 *
  // 512 = 1032192 bytes, which the "hdi" row expects as its disk size.
  putLittle(header, 12, std::uint64_t{cylinders} * 16 * 63 * 512, 4);
  putLittle(header, 16, 512, 4);
  putLittle(header, 20, 63, 4);
  putLittle(header, 24, 16, 4);
  putLittle(header, 28, cylinders, 4);
  return header;
}

TEST(ContainerFormat, TellsEachKindWhereItsDiskLiesAndWhichAreRefused) {
  // The text line is 40 bytes long and 24 zeros follow, so the four signature bytes land at offset
  // 64. Their length is passed explicitly, as for the other binary strings here, since a literal
  // with a zero byte would otherwise be cut there.
  const std::string vdi = "<<< Oracle VM VirtualBox Disk Image >>>\n" + std::string(24, '\0') +
                          std::string("\x7f\x10\xda\xbe", 4);
  std::string hdx(512, '\0');
  hdx.replace(0, 8, std::string("\x59\x54\x44\x44\x20\xa8\x78\xd7", 8));
  // The disk's size in bytes, 512000. The row adds 40 for the header, so the file is 512040 bytes
  // long and the data starts at 40.
  putLittle(hdx, 8, 1000 * 512, 8);
  const std::uint64_t mib = 1 << 20;
  // An MBR with no boot code starts with zeros too, but it is a disk.
  std::string mbr(512, '\0');
  mbr[510] = '\x55';
  mbr[511] = '\xAA';
  struct Case {
    const char* name;
    // The first and last bytes of the file. A fixed VHD shows itself only in its tail, as its head
    // is the guest's own boot sector; the dynamic and differencing rows carry the footer at both
    // ends.
    std::string head, tail;
    // Given apart from `head` and `tail`, which are only excerpts. It decides the "hdi cut short"
    // row: the header promises 1032192 bytes after the first 4096, but the file ends after 512 of
    // them, so it counts as raw.
    std::uint64_t size;
    // Offset and size are filled in only where the disk lies in one flat piece, as in the fixed
    // VHD with 1048576 - 512 = 1048064 bytes. The other kinds expect zero for both.
    ContainerLayout expected;
    const char* format;          // QEMU's driver; empty for none
    const char* refused_always;  // in the refusal to read; empty for none
    // Compared alone when writing, so a kind that is refused for reading too has to repeat its
    // text here. "bochs growing" fills only this column: it can be read but not written.
    const char* refused_writing;
  } cases[] = {
      {"raw", bootSector(), std::string(512, 'x'), mib, {Container::raw, 0, mib}, "", "", ""},
      {"mbr", mbr, "", mib, {Container::raw, 0, mib}, "", "", ""},
      {"fixed vhd",
       bootSector(),
       vhdFooter(2),
       mib,
       {Container::fixed_vhd, 0, mib - 512},
       "",
       "",
       ""},
      {"hdi",
       hdiHeader(4096, 2),
       "",
       4096 + 2 * 16 * 63 * 512,
       {Container::hdi, 4096, 2 * 16 * 63 * 512},
       "",
       "",
       ""},
      {"hdi cut short",
       hdiHeader(4096, 2),
       "",
       4096 + 512,
       {Container::raw, 0, 4096 + 512},
       "",
       "",
       ""},
      {"hdx", hdx, "", 40 + 1000 * 512, {Container::hdx, 40, 1000 * 512}, "", "", ""},
      {"dynamic vhd",
       vhdFooter(3),
       vhdFooter(3),
       mib,
       {Container::dynamic_vhd, 0, 0},
       "vpc",
       "",
       ""},
      {"differencing vhd",
       vhdFooter(4),
       vhdFooter(4),
       mib,
       {Container::differencing_vhd, 0, 0},
       "vpc",
       "reads without its parent",
       "reads without its parent"},
      {"qcow2",
       std::string("QFI\xfb\0\0\0\3", 8) + std::string(504, '\0'),
       "",
       mib,
       {Container::qcow2, 0, 0},
       "qcow2",
       "",
       ""},
      {"qcow",
       std::string("QFI\xfb\0\0\0\1", 8) + std::string(504, '\0'),
       "",
       mib,
       {Container::qcow, 0, 0},
       "qcow",
       "",
       ""},
      {"vdi", vdi, "", mib, {Container::vdi, 0, 0}, "vdi", "", ""},
      {"vmdk sparse",
       "KDMV" + std::string(508, '\0'),
       "",
       mib,
       {Container::vmdk, 0, 0},
       "vmdk",
       "",
       ""},
      {"vmdk descriptor",
       "# Disk DescriptorFile\nversion=1\n",
       "",
       mib,
       {Container::vmdk, 0, 0},
       "vmdk",
       "",
       ""},
      {"bochs growing",
       std::string("Bochs Virtual HD Image\0\0", 24) + std::string(488, '\0'),
       "",
       mib,
       {Container::bochs, 0, 0},
       "bochs",
       "",
       "only reads"},
      {"bochs sparse",
       std::string("\xce\x8a\x46\x02", 4) + std::string(508, '\0'),
       "",
       mib,
       {Container::bochs_sparse, 0, 0},
       "",
       "cannot read",
       "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ContainerLayout found = classifyContainer(c.head, c.tail, c.size);
    EXPECT_EQ(found.container, c.expected.container);
    EXPECT_EQ(found.data_offset, c.expected.data_offset);
    EXPECT_EQ(found.disk_bytes, c.expected.disk_bytes);
    EXPECT_EQ(qemuFormat(found.container), c.format);
    for (const bool to_write : {false, true}) {
      const std::string why = refusal(found.container, "/vm/c.img", to_write);
      const std::string expected = to_write ? c.refused_writing : c.refused_always;
      // An empty expectation needs the exact comparison, because find("") succeeds in any text and
      // would let an unwanted refusal through.
      if (expected.empty()) {
        EXPECT_EQ(why, "");
      } else {
        EXPECT_NE(why.find(expected), std::string::npos) << why;
        // rfind with position 0 can match only at the start, so this checks that the message opens
        // with the file's path.
        EXPECT_EQ(why.rfind("/vm/c.img is a ", 0), 0u) << why;
      }
    }
  }
}

// A disk of `sectors` with an MBR whose entries are (type, first sector,
// sectors), and a FAT boot sector at each first sector in `fat_at`.
struct Disk {
  std::string bytes;
  Disk(std::uint32_t sectors, std::vector<std::array<std::uint32_t, 3>> entries,
       std::vector<std::uint32_t> fat_at)
      : bytes(std::size_t{sectors} * 512, '\0') {
    bytes[510] = '\x55';
    bytes[511] = '\xAA';
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The partition table starts at 446 with 16 bytes an entry, so partition 3 (i = 2) is at
      // 478. Four entries end at 510, right before the signature; a fifth would overwrite it.
      const std::size_t at = 446 + 16 * i;
      bytes[at + 4] = static_cast<char>(entries[i][0]);
      putLittle(bytes, at + 8, entries[i][1], 4);
      putLittle(bytes, at + 12, entries[i][2], 4);
    }
    // The boot sector claims 100 sectors, the length of the partitions in the tables below, so a
    // volume fits its partition exactly. Each `first` must lie inside the disk, since replace
    // throws when it starts beyond the end.
    for (std::uint32_t first : fat_at) bytes.replace(first * 512, 512, bootSector(100));
  }
  // The returned function keeps `this`, so the Disk must outlive it. A read that starts at or past
  // the end gives an empty string, and one that crosses the end gives the bytes there are; without
  // the check substr would throw for an offset beyond the end.
  [[nodiscard]] ReadDisk reader() const {
    return [this](std::uint64_t offset, std::size_t length) {
      return offset >= bytes.size() ? std::string() : bytes.substr(offset, length);
    };
  }
};

TEST(FatVolume, FindsTheFileSystemAtTheStartOrInThePartitionAsked) {
  const Disk floppy = [] {
    Disk d(2880, {}, {});
    // Replaces the whole first sector, partition table included, so the volume begins at byte 0.
    // The 2880 sectors claimed are the 1474560 bytes of the disk, so it does not count as
    // truncated.
    d.bytes.replace(0, 512, bootSector(2880));
    return d;
  }();
  // Partition 1 is Linux, 2 and 3 hold FAT, 4 is FAT by its type but holds none.
  const Disk disk(1000, {{0x83, 10, 100}, {0x06, 200, 100}, {0x0C, 400, 100}, {0x06, 600, 100}},
                  {200, 400});
  struct Case {
    const char* name;
    const Disk& disk;
    // With nullopt findFatVolume chooses for itself: on `disk` it passes over partition 1 and
    // takes partition 2, at 200 * 512 = 102400.
    std::optional<int> partition;
    std::uint64_t offset;  // of the volume found; 0 with `error`
    const char* error;     // part of the refusal; empty when one is found
  } cases[] = {
      {"superfloppy", floppy, std::nullopt, 0, ""},
      {"first FAT partition", disk, std::nullopt, 200 * 512, ""},
      {"partition 3 asked", disk, 3, 400 * 512, ""},
      {"partition asked holds no FAT", disk, 1, 0, "partition 1 of disk.img holds no FAT"},
      {"FAT type without FAT", disk, 4, 0, "partition 4 of disk.img holds no FAT"},
      {"superfloppy has no partition 2", floppy, 2, 0, "disk.img has no partition table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const FatVolume volume =
          findFatVolume(c.disk.reader(), c.disk.bytes.size(), c.partition, "disk.img");
      // Getting here means a volume was found, so a row that names an error fails.
      EXPECT_STREQ(c.error, "");
      EXPECT_EQ(volume.offset_bytes, c.offset);
    } catch (const posix::Refusal& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      // The counterpart for rows that expect a volume: their empty `error` is found in any
      // message, so the line above would pass even though the search was refused.
      EXPECT_STRNE(c.error, "");
    }
  }
}

TEST(FatVolume, RefusesMissingPartitionsNoFileSystemAndTruncatedImages) {
  const Disk one(1000, {{0x06, 200, 100}}, {200});
  // The partition runs from sector 200 to 300 but the disk ends at 250. Its boot sector is still
  // readable, so the refusal has to come from comparing lengths, not from a missing file system.
  const Disk past_end(250, {{0x06, 200, 100}}, {200});
  const std::string blank(4096, '\0');
  const ReadDisk read_blank = [&](std::uint64_t at, std::size_t n) { return blank.substr(at, n); };
  // The boot sector claims 2880 sectors, while the string holds 1001 of them, 512512 bytes.
  std::string short_floppy = bootSector(2880) + std::string(1000 * 512, '\0');
  const ReadDisk read_short = [&](std::uint64_t at, std::size_t n) {
    return short_floppy.substr(at, n);
  };
  struct Case {
    const char* name;
    // A whole call rather than its arguments, because the rows differ in reader, size and
    // partition. The volume is discarded: only the refusal counts.
    std::function<void()> find;
    const char* error;
  } cases[] = {
      {"no partition 2", [&] { (void)findFatVolume(one.reader(), one.bytes.size(), 2, "d.img"); },
       "d.img has no partition 2"},
      {"no FAT at all",
       [&] { (void)findFatVolume(read_blank, blank.size(), std::nullopt, "d.img"); },
       "d.img holds no FAT file system"},
      {"partition past the end",
       [&] {
         (void)findFatVolume(past_end.reader(), past_end.bytes.size(), std::nullopt, "d.img");
       },
       "partition 1 of d.img is truncated"},
      {"floppy cut short",
       [&] { (void)findFatVolume(read_short, short_floppy.size(), std::nullopt, "d.img"); },
       "d.img is truncated: its FAT file system spans 1474560 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.find();
      ADD_FAILURE() << "not refused";
    } catch (const posix::Refusal& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

TEST(PartitionSetting, TakesOneToFourAndRefusesTheRest) {
  // An unset variable and an empty one both mean that no partition was asked for, and
  // findFatVolume may then choose.
  EXPECT_EQ(parsePartitionSetting(nullptr, "P"), std::nullopt);
  EXPECT_EQ(parsePartitionSetting("", "P"), std::nullopt);
  EXPECT_EQ(parsePartitionSetting("1", "P"), 1);
  EXPECT_EQ(parsePartitionSetting("4", "P"), 4);
  // Besides the numbers out of range, "12" shows that the first digit is not taken alone, and " 2"
  // that a leading blank is not skipped.
  for (const char* bad : {"0", "5", "12", "x", " 2", "-1"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)parsePartitionSetting(bad, "DOSDRIVE_C_PARTITION"), posix::Refusal);
  }
}

TEST(RunFiles, StageTheWindowsFilesTheScratchFileAndTheArchiveOnThisDrive) {
  using Paths = std::vector<std::vector<std::string>>;
  const Paths fixed = {{"WINDOWS", "SYSTEM", "WIN.CNF"},
                       {"WINDOWS", "SYSTEM", "VGALOGO.LGO"},
                       {"WINDOWS", "WIN.COM"},
                       {"WINDOWS", "WINCOM.SAV"},
                       {"TEMP.$$$"}};
  // Puts the archive after the fixed files, the order in which all() must return them; the check
  // on `files.archive` below relies on its being last.
  const auto with = [&](std::vector<std::string> archive) {
    Paths paths = fixed;
    paths.push_back(std::move(archive));
    return paths;
  };
  struct Case {
    const char* logo_dir;
    Paths expected;
  } cases[] = {
      {"\\windows\\rle\\", with({"windows", "rle", "RLE.ZIP"})},
      {"C:\\LOGOS\\", with({"LOGOS", "RLE.ZIP"})},
      {"c:LOGOS\\", with({"LOGOS", "RLE.ZIP"})},
      {"\\A\\.\\B\\..\\C\\", with({"A", "C", "RLE.ZIP"})},
      {"D:\\LOGOS\\", fixed},
      {"\\..\\LOGOS\\", fixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logo_dir);
    const RunFiles files = runFiles(c.logo_dir, 'C');
    EXPECT_EQ(files.all(), c.expected);
    // The archive is the named field, whatever else is staged.
    EXPECT_EQ(files.archive.has_value(), c.expected.size() > fixed.size());
    if (files.archive) {
      EXPECT_EQ(*files.archive, c.expected.back());
    }
    EXPECT_EQ(files.win_com, (std::vector<std::string>{"WINDOWS", "WIN.COM"}));
  }
}

// mdir -f -a of the root and WINDOWS, as mtools 4.0 writes it.
const std::string kListing =
    " Volume in drive : has no label\n"
    " Volume Serial Number is B5A3-7003\n"
    "Directory for ::/\n"
    "\n"
    "WINDOWS      <DIR>     2026-12-21   4:30 \n"
    "LOGOS_~1     <DIR>     2026-12-21   4:29  Logos[1]\n"
    "        2 files                   0 bytes\n"
    "\n"
    "Directory for ::/WINDOWS\n"
    "\n"
    ".            <DIR>     2026-12-21   4:30 \n"
    "..           <DIR>     2026-12-21   4:30 \n"
    "WINXCOM              5 2026-12-21   4:30  wiN.cOm\n"
    "WIN      COM    115621 2026-12-21  14:30 \n"
    "LOG      001         7 2026-12-21   4:30  a long  name.001\n"
    "        5 files             115 633 bytes\n"
    "\n"
    "Total files listed:\n"
    "        7 files             115 633 bytes\n";

// The result is keyed by the folder names as they were asked for, the root being "". The "." and
// ".." lines count towards mdir's summary but are not returned, so "5 files" in WINDOWS leaves
// three entries.
TEST(MdirListing, ReadsBothNamesSizesAndFolders) {
  const auto listed = parseListing(kListing, {"", "WINDOWS"}, "c.img");
  ASSERT_EQ(listed.at("").size(), 2u);
  EXPECT_TRUE(listed.at("")[1].is_directory);
  EXPECT_EQ(listed.at("")[1].short_name, "LOGOS_~1");
  EXPECT_EQ(listed.at("")[1].long_name, "Logos[1]");
  const std::vector<FatEntry>& windows = listed.at("WINDOWS");
  ASSERT_EQ(windows.size(), 3u);
  // The extension column is blank here, so the short name gets no dot, while "WIN      COM" below
  // becomes WIN.COM.
  EXPECT_EQ(windows[0].short_name, "WINXCOM");
  EXPECT_EQ(windows[0].long_name, "wiN.cOm");
  EXPECT_EQ(windows[1].short_name, "WIN.COM");
  EXPECT_EQ(windows[1].long_name, "");
  EXPECT_EQ(windows[1].size_bytes, 115621u);
  EXPECT_FALSE(windows[1].is_directory);
  EXPECT_EQ(windows[2].short_name, "LOG.001");
  // Both blanks inside the long name must survive, so the line cannot simply be split at blanks.
  EXPECT_EQ(windows[2].long_name, "a long  name.001");
  // mdir echoes a folder in the case it met it in before.
  EXPECT_EQ(parseListing(kListing, {"", "windows"}, "c.img").at("windows").size(), 3u);
}

// A listing that is not whole is refused, never read as a folder with fewer files.
TEST(MdirListing, RefusesAListingThatIsNotWhole) {
  // Removes one entry together with its line break, so the text still looks well formed and only
  // the count gives it away: four lines where the summary says 5.
  const auto cut = [&](const std::string& line) {
    std::string text = kListing;
    text.erase(text.find(line), line.size() + 1);
    return text;
  };
  std::string miscounted = kListing;
  // The opposite case: every entry is there and the summary is wrong. The replacement has the same
  // length, so the columns stay as they were.
  miscounted.replace(miscounted.find("5 files"), 7, "6 files");
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"cut after an entry", kListing.substr(0, kListing.find("LOG      001")),
       "summary is missing"},
      {"an entry lost", cut("WIN      COM    115621 2026-12-21  14:30 "), "where its summary says"},
      {"a count that differs", miscounted, "where its summary says"},
      {"a folder not listed", kListing.substr(0, kListing.find("Directory for ::/WINDOWS")),
       "mdir did not list it"},
      {"empty", "", "mdir did not list it"},
      {"a line that is no entry",
       [] {
         std::string text = kListing;
         // The whole line is swapped for an error message of mdir, so the number of lines stays
         // the same and the line itself must be found unreadable.
         const std::string dots = "..           <DIR>     2026-12-21   4:30 ";
         text.replace(text.find(dots), dots.size(), "mdir: Short read");
         return text;
       }(),
       "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)parseListing(c.text, {"", "WINDOWS"}, "c.img");
      ADD_FAILURE() << "taken as whole";
    } catch (const posix::Refusal& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

// In the expected strings "\\" is a single backslash, put before each of [ ] * and ?. The leading
// "::/" names the image's root, and also keeps a name such as "-X" from standing first, where it
// could be read as an option.
TEST(MtoolsArgument, PatternCharactersReachMtoolsLiterally) {
  EXPECT_EQ(mtoolsArgument(""), "::/");
  EXPECT_EQ(mtoolsArgument("Logos[1]/RLE.ZIP"), "::/Logos\\[1\\]/RLE.ZIP");
  EXPECT_EQ(mtoolsArgument("A*B?/-X"), "::/A\\*B\\?/-X");
}

// LOGOS1 is there as a trap: read as a pattern, Logos[1] would match it instead of the folder with
// that long name. WIN.COM has a long name that differs only in case, which must count as a match
// by the 8.3 name and not as two files.
TEST(MeetName, The83NameFirstAsDosThenTheLongName) {
  const std::vector<FatEntry> entries = {{"WINDOWS", "", 0, true},
                                         {"LOGOS_~1", "Logos[1]", 0, true},
                                         {"LOGOS1", "", 0, true},
                                         {"WIN.COM", "Win.com", 3},
                                         {"README~1.TXT", "readme.txt.bak", 3}};
  struct Case {
    const char* name;
    const char* met;  // its 8.3 name; empty for none
    bool by_long_name;
  } cases[] = {
      {"windows", "WINDOWS", false}, {"Logos[1]", "LOGOS_~1", true},
      {"LOGOS1", "LOGOS1", false},   {"logos_~1", "LOGOS_~1", false},
      {"win.com", "WIN.COM", false}, {"README.TXT.BAK", "README~1.TXT", true},
      {"LOGOS", "", false},          {"LOG?S1", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of what is expected, so the check below passes only if meetName sets
    // it. Nothing is asked of its value when no entry is met.
    bool by_long_name = !c.by_long_name;
    const FatEntry* met = meetName(entries, c.name, "", by_long_name);
    EXPECT_EQ(met ? met->short_name : "", c.met);
    if (met) {
      EXPECT_EQ(by_long_name, c.by_long_name);
    }
  }
}

// One file's 8.3 name is another's long name: mtools would take both, so no
// copy or write may go through; the refusal names both.
TEST(MeetName, RefusesANameThatIsOneFilesShortAndAnothersLongName) {
  // Ignoring case, wiN.cOm is the long name of the first file and WIN.COM the 8.3 name of the
  // second, so asking for WIN.COM meets both.
  const std::vector<FatEntry> entries = {{"WINXCOM", "wiN.cOm", 5}, {"WIN.COM", "", 4}};
  bool by_long_name = false;
  try {
    (void)meetName(entries, "WIN.COM", "WINDOWS", by_long_name);
    ADD_FAILURE() << "not refused";
  } catch (const posix::Refusal& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("WINDOWS\\WIN.COM is the 8.3 name of one file"), std::string::npos)
        << message;
    EXPECT_NE(message.find("WINDOWS\\WINXCOM (long name wiN.cOm)"), std::string::npos) << message;
  }
  // The clash concerns only the shared name: WINXCOM still meets one file. The pointer leads into
  // the caller's vector, which must outlive it.
  EXPECT_EQ(meetName(entries, "WINXCOM", "WINDOWS", by_long_name), &entries[0]);
}

}  // namespace
}  // namespace rotela::image
