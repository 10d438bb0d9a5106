// Fuzzes the archive tools on malformed archives: the bytes become ARC\RLE.ZIP
// on a drive folder, which PKUNZIP's listing and extraction code reads in this
// process and PKZIP's comment code rewrites. Files are capped at 1 MB, so a
// member that inflates without end meets a full disk.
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
#include "host/dos_drives.h"
#include "host/dos_error.h"

namespace {

namespace fs = std::filesystem;
using namespace rotela;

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

// Every member name, and the bytes of each member that reads whole.
struct Contents {
  std::vector<Text> names;
  std::vector<std::optional<std::string>> data;
};

Contents contentsOf(const std::string& path) {
  Contents contents;
  try {
    const ZipArchive zip(path, "RLE.ZIP", ZipArchive::Access::read);
    for (std::uint64_t i = 0; i < zip.memberCount(); ++i) {
      contents.names.push_back(zip.member(i).name);
      std::string bytes;
      try {
        zip.readMember(i, [&bytes](std::string_view piece) {
          if (bytes.size() < kFileCapBytes) bytes += piece;
        });
        contents.data.emplace_back(bytes);
      } catch (const ArchiveError&) {
        contents.data.emplace_back();
      }
    }
  } catch (const ArchiveError&) {
  }
  return contents;
}

// Runs one tool's work; giving up with a message is an answer, anything else escapes.
template <typename Work>
bool succeeded(Work work) {
  try {
    work();
    return true;
  } catch (const ArchiveError&) {
  } catch (const Failure&) {
  }
  return false;
}

// Only the drive in base, only ARC as a folder in the drive, only the archive
// in ARC: no file left half written, nothing outside the current directory.
void checkNothingStrayed(const Setup& setup) {
  for (const auto& entry : fs::directory_iterator(setup.base)) check(entry.path() == setup.drive);
  for (const auto& entry : fs::directory_iterator(setup.drive)) {
    check(!entry.is_directory() || entry.path().filename() == "ARC");
    check(!entry.path().filename().string().starts_with(".rotela-"));
  }
  for (const auto& entry : fs::directory_iterator(setup.drive + "/ARC")) {
    check(entry.path() == setup.archive);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup& setup = Setup::instance();
  fs::remove_all(setup.drive);
  fs::create_directories(setup.drive + "/ARC");
  const std::string given(reinterpret_cast<const char*>(data), size);
  std::ofstream(setup.archive, std::ios::binary) << given;
  const DosDrives drives('C', {}, setup.drive);
  ToolOutput out(setup.null_fd);

  (void)succeeded([&] { listArchive(drives, "ARC\\RLE", out); });
  const Contents before = contentsOf(setup.archive);
  for (const Text& name : before.names) {
    (void)succeeded([&] { extractMember(drives, "ARC\\RLE", name, out); });
  }
  check(readAll(setup.archive) == given);
  checkNothingStrayed(setup);

  // A comment is recorded with every member as it was, or the archive stays as
  // it was. (A member that could not be read may read after the rewrite, whose
  // headers are libzip's own.)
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
