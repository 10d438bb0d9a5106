// Fuzzes the archive tools on malformed archives: the bytes become ARC\RLE.ZIP
// on a drive folder, which PKUNZIP's listing and extraction code reads in this
// process and PKZIP's comment code rewrites. The listing is read back as
// rotela's catalogue reader reads it. Files are capped at 1 MB, so a member
// that inflates without end meets a full disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_tools.h"
#include "archive/zip_archive.h"
#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/file_system.h"
#include "layout/drive_layout.h"
#include "rotation/catalogue.h"
#include "rotation/listing_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace rotela;
using namespace rotela::archive;

constexpr rlim_t kFileCapBytes = 1 << 20;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// base/C is the drive and its current directory; the archive is C/ARC/RLE.ZIP.
struct Setup {
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "archive-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    base = pattern;
    drive = base + "/C";
    archive = drive + "/ARC/RLE.ZIP";
    null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{kFileCapBytes, kFileCapBytes};
    setrlimit(RLIMIT_FSIZE, &cap);
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  static Setup& instance() {
    static Setup setup;
    return setup;
  }
  std::string base;
  std::string drive;
  std::string archive;
  int null_fd = -1;
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every member name and size, the comment, and the bytes of each member that
// reads whole.
struct Contents {
  bool opened = false;
  std::vector<dos::Text> names;
  std::vector<std::uint64_t> sizes;
  std::optional<dos::Text> comment;
  std::vector<std::optional<std::string>> data;
};

Contents contentsOf(const std::string& path) {
  Contents contents;
  try {
    const ZipArchive zip(dos::hostFileName(path), "RLE.ZIP");
    contents.opened = true;
    contents.comment = zip.comment();
    for (std::uint64_t i = 0; i < zip.memberCount(); ++i) {
      const MemberRecord member = zip.member(i);
      contents.names.push_back(member.name);
      contents.sizes.push_back(member.size_bytes);
      std::string bytes;
      try {
        zip.readMember(i, [&bytes](std::string_view piece) {
          if (bytes.size() < kFileCapBytes) bytes += piece;
        });
        contents.data.emplace_back(bytes);
      } catch (const posix::Refusal&) {
        contents.data.emplace_back();
      }
    }
  } catch (const posix::Refusal&) {
  }
  return contents;
}

// Runs one tool's work; giving up with a message is an answer, anything else escapes.
template <typename Work>
bool succeeded(Work work) {
  try {
    work();
    return true;
  } catch (const posix::Refusal&) {
  } catch (const dos::Failure&) {
  }
  return false;
}

// Only the drive in base, only ARC as a folder in the drive, only the archive
// in ARC: no file left half written, nothing outside the current directory.
void checkNothingStrayed(const Setup& setup) {
  for (const auto& entry : fs::directory_iterator(setup.base)) {
    check(entry.path() == setup.drive || entry.path().filename() == "listing");
  }
  for (const auto& entry : fs::directory_iterator(setup.drive)) {
    check(!entry.is_directory() || entry.path().filename() == "ARC");
    check(!entry.path().filename().string().starts_with(".rotela-"));
  }
  for (const auto& entry : fs::directory_iterator(setup.drive + "/ARC")) {
    check(entry.path() == setup.archive);
  }
}

// The listing as rotela reads it: no line too long, no line split or joined
// (eight lines besides the members'), the comment line where it belongs and
// only when there is a comment, and each member line's size read as the size,
// or as more than the largest logo when it is larger.
void checkListingReads(const std::string& listing, const Contents& contents) {
  using Kind = rotation::ListingLine::Kind;
  std::vector<rotation::ListingLine> lines;
  try {
    rotation::ListingReader reader(
        dos::inputFileFromDescriptor(::open(listing.c_str(), O_RDONLY | O_CLOEXEC), true));
    while (!reader.atEnd())
      lines.push_back(rotation::readListingLine(dos::upperCase(reader.readLine())));
  } catch (const dos::Failure&) {
    check(false);
  }
  check(lines.size() == contents.names.size() + 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const rotation::ListingLine& line = lines[i];
    if (i == 2) {
      check((line.kind == Kind::comment) == (contents.comment && !contents.comment->empty()));
    } else {
      check(line.kind != Kind::comment);
    }
    const bool member_line = i >= 6 && i - 6 < contents.names.size();
    if (!member_line) {
      check(line.kind != Kind::member);
    } else if (line.kind == Kind::member) {
      const std::uint64_t size = contents.sizes[i - 6];
      if (size > layout::kMaxLogoBytes) {
        check(line.size > static_cast<float>(layout::kMaxLogoBytes));
      } else {
        check(line.size == static_cast<float>(size));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup& setup = Setup::instance();
  fs::remove_all(setup.drive);
  fs::create_directories(setup.drive + "/ARC");
  const std::string given(reinterpret_cast<const char*>(data), size);
  std::ofstream(setup.archive, std::ios::binary) << given;
  const dos::DosDrives drives('C', {}, setup.drive);
  ToolOutput out(setup.null_fd);

  const std::string listing = setup.base + "/listing";
  bool listed = false;
  {
    const int fd = ::open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0);
    {
      ToolOutput listing_out(fd);
      listed = succeeded([&] { listArchive(drives, "ARC\\RLE", listing_out); });
    }
    ::close(fd);
  }
  const Contents before = contentsOf(setup.archive);
  if (listed) checkListingReads(listing, before);
  ::unlink(listing.c_str());
  for (const dos::Text& name : before.names) {
    (void)succeeded([&] { extractMember(drives, "ARC\\RLE", name, out); });
  }
  check(readAll(setup.archive) == given);
  checkNothingStrayed(setup);

  // A comment is recorded with every member as it was, or the archive stays as
  // it was. (A member that could not be read may read after the rewrite, whose
  // headers are minizip's own.)
  if (succeeded([&] { recordComment(drives, "ARC\\RLE", "NEXT.RLE\r\n", out); })) {
    const Contents after = contentsOf(setup.archive);
    check(after.names == before.names);
    for (std::size_t i = 0; i < before.data.size(); ++i) {
      if (before.data[i]) check(after.data[i] == before.data[i]);
    }
  } else {
    check(readAll(setup.archive) == given);
  }
  checkNothingStrayed(setup);
  return 0;
}
