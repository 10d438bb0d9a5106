/*
 * Makes a FAT image by running host tools, fills it one file at a time, and reads it back by
 * copying its contents into a temporary folder. The constructor settles where the file system
 * starts: offset_bytes_ stays 0 unless the image is partitioned. mtoolsImage() turns that offset
 * into the image name for the mtools calls, so the same code serves each layout. Set-up steps that
 * go through run() throw on failure, while mtools() hands the exit status back to its caller.
 */
#include "support/fat_image.h"

#include <filesystem>
#include <fstream>

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;

void run(const std::vector<std::string>& argv, const std::string& input = "") {
  const ProcessResult result = runProcess(argv, {".", {{"MTOOLS_SKIP_CHECK", "1"}}, input});
  if (result.exit_status != 0) {
    throw std::runtime_error(argv[0] + " failed: " + result.output + result.errors);
  }
}

// A fixed VHD's footer: the cookie, the disk's size and the type "fixed".
std::string vhdFooter(std::uint64_t disk_bytes) {
  std::string footer(512, '\0');
  footer.replace(0, 8, "conectix");
  // Writes big-endian, filling from the last byte back: put(8, 2, 4) stores 00 00 00 02 at offsets
  // 8 to 11.
  const auto put = [&](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
      footer[at + i] = static_cast<char>(value & 0xFF);
  };
  put(8, 2, 4);                    // features
  put(12, 0x00010000, 4);          // version
  put(16, 0xFFFFFFFFFFFFFFFF, 8);  // no data offset
  put(40, disk_bytes, 8);
  put(48, disk_bytes, 8);
  put(60, 2, 4);  // fixed
  // The checksum is the ones' complement of the byte sum, taken while its own field at 64 is still
  // zero; a field filled in later would not be covered. Summing as unsigned char keeps bytes above
  // 0x7F from counting as negative.
  std::uint32_t sum = 0;
  for (unsigned char c : footer) sum += c;
  put(64, ~sum, 4);
  return footer;
}

}  // namespace

// zip runs inside the source folder, so members are stored under their bare names, in the order
// given. If no archive comes out, value() throws.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& members) {
  TempDir sources;
  std::vector<std::string> argv = {hostProgram("zip", "zip"), "-q", "-X", sources / "rle.zip"};
  for (const auto& [name, bytes] : members) {
    writeFile(sources / name, bytes);
    argv.push_back(name);
  }
  runProcess(argv, {sources.path(), {}, ""});
  return readFile(sources / "rle.zip").value();
}

const char* layoutName(ImageLayout layout) {
  switch (layout) {
    case ImageLayout::floppy: return "Fat12Floppy";
    case ImageLayout::partitioned: return "Fat16SecondPartition";
    case ImageLayout::fat32: return "Fat32";
    case ImageLayout::fixed_vhd: return "FixedVhd";
  }
  return "";
}

FatImage::FatImage(ImageLayout layout, const std::map<std::string, std::string>& files)
    : path_(dir_ / "win31.img"), layout_(layout) {
  const std::string mkfs = hostProgram("mkfs.fat", "dosfstools");
  switch (layout) {
    case ImageLayout::floppy: run({mkfs, "-C", "-F", "12", path_, "1440"}); break;
    // One sector per cluster gives this 40 MiB volume about 80,000 clusters, above the 65,525 that
    // FAT32 needs.
    case ImageLayout::fat32: run({mkfs, "-C", "-F", "32", "-s", "1", path_, "40960"}); break;
    case ImageLayout::fixed_vhd: run({mkfs, "-C", "-F", "16", path_, "16384"}); break;
    case ImageLayout::partitioned: {
      // resize_file needs an existing file, so an empty one is made first.
      std::ofstream(path_).close();
      fs::resize_file(path_, 100 * kMiB);
      // Counted in 512-byte sectors: partition 1 ends at 2048 + 81920 = 83968, where partition 2
      // starts and takes the rest.
      run({hostProgram("sfdisk", "fdisk"), "-q", path_},
          "label: dos\nstart=2048, size=81920, type=6\nstart=83968, type=6\n");
      run({mkfs, "-F", "16", "--offset=2048", path_, "40960"});
      // mkfs.fat takes its offset in sectors but its size in KiB: (104857600 - 42991616) / 1024 =
      // 60416 for partition 2.
      offset_bytes_ = 83968 * 512;
      run({mkfs, "-F", "16", "--offset=83968", path_,
           std::to_string((100 * kMiB - offset_bytes_) / 1024)});
      // Offset 1048576 is sector 2048, partition 1. FIRST.TXT exists only there, so it shows up if
      // the wrong partition is read.
      run({hostProgram("mcopy", "mtools"), "-i", path_ + "@@1048576", "/dev/null", "::/FIRST.TXT"});
      break;
    }
  }
  TempDir sources;
  for (const auto& [name, bytes] : files) {
    const std::string source = sources / name;
    writeFile(source, bytes);
    std::string folder;
    // Makes each parent before its child: for A/B/C.TXT first A, then A/B. With -D s a folder that
    // an earlier file already made is skipped.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      folder = name.substr(0, slash);
      mtools({"mmd", "-D", "s", "::/" + folder});
    }
    // A bracket in a folder's name would be a pattern to mcopy.
    std::string target = "::/";
    for (const char c : name) {
      if (c == '[' || c == ']') target += '\\';
      target += c;
    }
    run({hostProgram("mcopy", "mtools"), "-i", mtoolsImage(), source, target});
  }
  // The footer goes on last, and the size is taken before it, so the disk size it records (16 MiB)
  // leaves out its own 512 bytes.
  if (layout == ImageLayout::fixed_vhd) {
    const std::uint64_t disk = fs::file_size(path_);
    std::ofstream(path_, std::ios::binary | std::ios::app) << vhdFooter(disk);
  }
}

std::string FatImage::partition() const { return layout_ == ImageLayout::partitioned ? "2" : ""; }

std::map<std::string, std::string> FatImage::env() const {
  std::map<std::string, std::string> entries = {{"DOSDRIVE_C", path_}, {"ROTELA_SOUND", "none"}};
  if (!partition().empty()) entries["DOSDRIVE_C_PARTITION"] = partition();
  return entries;
}

std::string FatImage::mtoolsImage() const {
  return offset_bytes_ == 0 ? path_ : path_ + "@@" + std::to_string(offset_bytes_);
}

// argv must hold at least the command's name; "-i IMAGE" goes right after it, before the caller's
// own options.
int FatImage::mtools(std::vector<std::string> argv) const {
  argv.insert(argv.begin() + 1, {"-i", mtoolsImage()});
  argv[0] = hostProgram(argv[0], "mtools");
  return runProcess(argv, {".", {{"MTOOLS_SKIP_CHECK", "1"}}, ""}).exit_status;
}

std::map<std::string, std::string> FatImage::files() const {
  TempDir out;
  mtools({"mcopy", "-s", "-n", "-m", "::/", out.path()});
  // mcopy puts the root's entries straight into the folder.
  return snapshot(out.path());
}

std::optional<std::string> FatImage::file(const std::string& path) const {
  TempDir out;
  if (mtools({"mcopy", "-n", "::/" + path, out / "file"}) != 0) return std::nullopt;
  return readFile(out / "file");
}

testing::AssertionResult FatImage::clean() const {
  std::string checked = path_;
  TempDir part;
  if (offset_bytes_ != 0) {
    // fsck.fat takes whole files only.
    checked = part / "partition";
    // Partition 2 runs to the end of the image, so a start is enough and no length is given.
    // skip_bytes makes the skip count bytes, not 1 MiB blocks.
    run({hostProgram("dd", "coreutils"), "if=" + path_, "of=" + checked, "bs=1M",
         "skip=" + std::to_string(offset_bytes_), "iflag=skip_bytes", "conv=sparse",
         "status=none"});
  }
  const ProcessResult result =
      runProcess({hostProgram("fsck.fat", "dosfstools"), "-n", checked}, {});
  if (result.exit_status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "fsck.fat -n: " << result.output << result.errors;
}

std::string FatImage::bytes() const { return readFile(path_).value_or(""); }

}  // namespace rotela::test
