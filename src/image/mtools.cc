/*
 * Runs mtools and fsck.fat on an image that is already open, and turns their text output into
 * entries, attributes or refusals. Each mtools command goes through FatTools::mtools, which adds
 * the image argument and raises a refusal on a nonzero exit status. Listings then go through
 * parseListing, which compares them with mdir's own totals, while attributes come from a separate
 * mattrib call because parsed entries carry none. The file system check runs in the background:
 * startCheck begins it on a second descriptor, and FatCheck::verdict waits for it and words the
 * result.
 */
#include "image/mtools.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/text.h"
#include "posix/files.h"
#include "posix/refusal.h"

namespace rotela::image {
namespace {

// No user or system configuration, no check of the geometry (partitions and
// superfloppies rarely match a drive table), and no questions.
// Made on first use, not before main, where an allocation that fails could
// not be reported.
const std::vector<std::string>& mtoolsEnvironment() {
  static const std::vector<std::string> entries = {"MTOOLSRC=/dev/null", "MTOOLS_SKIP_CHECK=1"};
  return entries;
}

// Blank lines are kept as empty strings, but a final newline adds none: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// Runs of blanks count as one separator and leading blanks are skipped. When the last word reaches
// the end of the text, `end` is npos, which substr takes as the rest and which also ends the loop.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  for (std::size_t start = text.find_first_not_of(' '); start != std::string::npos;) {
    const std::size_t end = text.find(' ', start);
    result.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? end : text.find_first_not_of(' ', end);
  }
  return result;
}

// Empty text is refused, so std::stoull is not called on text without a digit.
bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool isDigitAt(const std::string& text, std::size_t at) {
  return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
}

// Where mdir's date ("2026-12-21") stands in an entry's line; npos for none.
std::size_t dateAt(const std::string& line) {
  // Starts at 1 because the blank before the date is tested too, and needs 11 characters for the
  // date and the blank after it. In "WIN      COM      5000 2026-12-21  14:30" the result is 23.
  // The leftmost match wins, so a date inside a long name further right does not count.
  for (std::size_t at = 1; at + 11 <= line.size(); ++at) {
    if (line[at - 1] != ' ' || line[at + 10] != ' ' || line[at + 4] != '-' || line[at + 7] != '-')
      continue;
    bool digits = true;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) digits = digits && isDigitAt(line, at + i);
    if (digits) return at;
  }
  return std::string::npos;
}

// One entry's line: "WIN      COM      5000 2026-12-21  14:30  Long name.com".
bool parseEntry(const std::string& line, FatEntry& entry) {
  const std::size_t date = dateAt(line);
  if (date == std::string::npos) return false;
  // Left of the date stand the name, an extension if there is one, and then the size or "<DIR>",
  // which makes two or three words.
  const std::vector<std::string> left = words(line.substr(0, date));
  if (left.size() < 2 || left.size() > 3) return false;
  // Clears whatever the caller's entry held. The three attribute flags stay false, as this line of
  // mdir's does not give them.
  entry = FatEntry{};
  // A directory keeps size 0, so it adds to the count of entries but not to the sum of bytes that
  // parseListing compares.
  entry.is_directory = left.back() == "<DIR>";
  if (!entry.is_directory) {
    if (!allDigits(left.back())) return false;
    entry.size_bytes = std::stoull(left.back());
  }
  entry.short_name = left.size() == 3 ? left[0] + "." + left[1] : left[0];
  // The time and a blank, then another blank and the long name when there is one.
  const std::size_t time = line.find_first_not_of(' ', date + 10);
  if (time == std::string::npos) return false;
  // In the example above the time ends at the first of two blanks, and the long name starts after
  // the second. A line that ends with the time, or with one blank after it, has no long name; any
  // other character in place of the second blank makes the line unreadable.
  const std::size_t after = line.find(' ', time);
  if (after != std::string::npos && after + 1 < line.size()) {
    if (line[after + 1] != ' ') return false;
    entry.long_name = line.substr(after + 2);
  }
  return true;
}

// A directory's summary: "        4 files             115 621 bytes".
bool parseSummary(const std::string& line, std::uint64_t& count, std::uint64_t& bytes) {
  const std::vector<std::string> parts = words(line);
  if (parts.size() < 4 || !allDigits(parts[0]) || (parts[1] != "file" && parts[1] != "files") ||
      parts.back() != "bytes") {
    return false;
  }
  std::string digits;
  // mdir groups the digits with blanks, so the words between "files" and "bytes" are joined: "115"
  // and "621" become 115621. The test for four words above guarantees at least one group.
  for (std::size_t i = 2; i + 1 < parts.size(); ++i) {
    if (!allDigits(parts[i])) return false;
    digits += parts[i];
  }
  count = std::stoull(parts[0]);
  bytes = std::stoull(digits);
  return true;
}

// The path for messages and for mdir's header line, without the backslashes that mtoolsArgument
// adds.
std::string shown(const std::string& directory) { return "::/" + directory; }

// fsck.fat holds the FAT twice and a table of each cluster's owner: on a 2 GB
// FAT32, 8 MB that it fills once. Taken from the heap in huge pages, where the
// host offers them, that costs hundreds of page faults instead of thousands,
// about a tenth of the check's time; the check itself is the same.
std::string fsckTunables() {
  // The threshold is 32 MB, so an 8 MB request stays below it and comes from the heap instead of a
  // mapping of its own. Settings already in the environment are kept in front, joined by the colon
  // that separates tunables.
  const std::string ours = "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432";
  const char* set = std::getenv("GLIBC_TUNABLES");
  return "GLIBC_TUNABLES=" + (set && *set ? std::string(set) + ":" + ours : ours);
}

}  // namespace

// "A[1].TXT" becomes "::/A\[1\].TXT", and the empty path becomes "::/", the root.
std::string mtoolsArgument(const std::string& path) {
  std::string argument = "::/";
  for (const char c : path) {
    if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') argument += '\\';
    argument += c;
  }
  return argument;
}

// Makes one pass over the text: `at` only moves forward, so the directories must come in the order
// in which mdir was asked for them. Lines before a header are skipped.
std::map<std::string, std::vector<FatEntry>> parseListing(
    const std::string& text, const std::vector<std::string>& directories,
    const std::string& label) {
  const std::vector<std::string> all = lines(text);
  std::map<std::string, std::vector<FatEntry>> listed;
  std::size_t at = 0;
  for (const std::string& directory : directories) {
    // Builds the refusal without throwing it, so that each throw stands visibly at its own check.
    const auto incomplete = [&](const std::string& why) {
      return posix::Refusal("the listing of " + shown(directory) + " in " + label +
                            " is not whole (" + why + "), so Rotela does not trust it");
    };
    // mdir echoes the path as given, in the letter case of folders it met before.
    const std::string header = "Directory for " + shown(directory);
    while (at < all.size() && !dos::sameIgnoringCase(all[at], header)) ++at;
    if (at == all.size()) throw incomplete("mdir did not list it");
    // Creates the map's element even when the directory turns out to be empty, so the caller finds
    // every directory it asked for.
    std::vector<FatEntry>& entries = listed[directory];
    std::uint64_t count = 0, bytes = 0, expected_count = 0, expected_bytes = 0;
    bool summed = false;
    for (++at; at < all.size() && !summed; ++at) {
      const std::string& line = all[at];
      if (line.empty()) continue;
      // Tried before parseEntry, which would refuse the summary for having no date. The break
      // leaves `at` on the summary line, where the search for the next header begins.
      if (parseSummary(line, expected_count, expected_bytes)) {
        summed = true;
        break;
      }
      FatEntry entry;
      if (!parseEntry(line, entry)) throw incomplete("a line mdir wrote cannot be read: " + line);
      // Counted before "." and ".." are left out, because mdir's summary counts them as well;
      // skipping them earlier would make every subfolder look incomplete.
      ++count;
      bytes += entry.size_bytes;
      if (entry.short_name != "." && entry.short_name != "..") entries.push_back(entry);
    }
    if (!summed) throw incomplete("its summary is missing");
    if (count != expected_count || bytes != expected_bytes) {
      throw incomplete(std::to_string(count) + " entries of " + std::to_string(bytes) +
                       " bytes, where its summary says " + std::to_string(expected_count) + " of " +
                       std::to_string(expected_bytes));
    }
  }
  return listed;
}

FatTools::FatTools(int fd, std::uint64_t offset_bytes, std::string label)
    : fd_(fd), offset_bytes_(offset_bytes), label_(std::move(label)) {}

std::string FatTools::imageArgument() const {
  // /proc/self means the process that opens the path, here the tool, so the descriptor must be
  // open there under the same number. That is why fd_ is also handed to runTool.
  std::string argument = "/proc/self/fd/" + std::to_string(fd_);
  // mtools reads a number after "@@" as the byte offset of the file system: descriptor 5 at offset
  // 32256 gives "/proc/self/fd/5@@32256".
  if (offset_bytes_ != 0) argument += "@@" + std::to_string(offset_bytes_);
  return argument;
}

ToolResult FatTools::mtools(const std::string& what, std::vector<std::string> argv) const {
  // The option goes right after the program's name, because it would be taken for a file name
  // behind the "--" that callers put before their paths. argv must therefore hold at least the
  // program's name.
  argv.insert(argv.begin() + 1, {"-i", imageArgument()});
  const ToolResult result = runTool(argv, mtoolsEnvironment(), fd_);
  if (result.exit_status != 0) {
    throw posix::Refusal("cannot " + what + " in " + label_ + ": " + toolFailure(result));
  }
  return result;
}

std::map<std::string, std::vector<FatEntry>> FatTools::list(
    const std::vector<std::string>& directories) const {
  // Fast: the free space is not wanted, and finding it reads the whole FAT.
  std::vector<std::string> argv = {"mdir", "-f", "-a", "--"};
  std::string what = "list";
  for (const std::string& directory : directories) {
    argv.push_back(mtoolsArgument(directory));
    what += " " + shown(directory);
  }
  return parseListing(mtools(what, argv).output, directories, label_);
}

std::map<std::string, FatAttributes> FatTools::attributes(
    const std::vector<std::string>& paths) const {
  std::map<std::string, FatAttributes> found;
  if (paths.empty()) return found;
  std::vector<std::string> argv = {"mattrib", "--"};
  for (const std::string& path : paths) argv.push_back(mtoolsArgument(path));
  // Each line: the attribute letters, then the path as it was given.
  for (const std::string& line : lines(mtools("read the attributes of files", argv).output)) {
    const std::size_t at = line.find("::/");
    if (at == std::string::npos) continue;
    // Only the text before "::/" is searched for letters, so an R, H or S in the file's name does
    // not count as an attribute.
    const std::string flags = line.substr(0, at);
    // The key is the path as mattrib printed it. If it differs from the path asked for, the check
    // below finds that path missing and raises a refusal.
    FatAttributes& attributes = found[line.substr(at + 3)];
    attributes.read_only = flags.find('R') != std::string::npos;
    attributes.hidden = flags.find('H') != std::string::npos;
    attributes.system = flags.find('S') != std::string::npos;
  }
  for (const std::string& path : paths) {
    if (!found.count(path)) {
      throw posix::Refusal("mattrib did not show the attributes of " + shown(path) + " in " +
                           label_ + ", so Rotela does not trust what it read");
    }
  }
  return found;
}

std::string FatTools::copyOut(const std::vector<std::string>& paths,
                              const std::string& folder) const {
  if (paths.empty()) return "";
  // -n overwrites host files without asking, and -m keeps the modification times.
  std::vector<std::string> argv = {"mcopy", "-n", "-m", "--"};
  std::string what = "read";
  for (const std::string& path : paths) {
    argv.push_back(mtoolsArgument(path));
    what += " " + shown(path);
  }
  // The trailing slash makes the target valid only as a folder, so a single file cannot be written
  // under the folder's own name.
  argv.push_back(folder + "/");
  const ToolResult result = mtools(what, argv);
  // The exit status was zero here, so text on standard error is handed back as a warning for the
  // caller to judge.
  return result.errors.empty() ? "" : toolFailure(result);
}

void FatTools::copyIn(const std::string& from, const std::string& path) const {
  mtools("write " + shown(path), {"mcopy", "-o", "-m", "--", from, mtoolsArgument(path)});
}

void FatTools::remove(const std::string& path) const {
  mtools("delete " + shown(path), {"mdel", "--", mtoolsArgument(path)});
}

void FatTools::restoreAttributes(const std::string& path, const FatEntry& entry) const {
  // mcopy writes a file anew with the archive attribute alone.
  if (!entry.hidden && !entry.system) return;
  std::vector<std::string> argv = {"mattrib"};
  if (entry.hidden) argv.push_back("+h");
  if (entry.system) argv.push_back("+s");
  argv.push_back("--");
  argv.push_back(mtoolsArgument(path));
  mtools("set the attributes of " + shown(path), argv);
}

std::unique_ptr<FatCheck> FatTools::startCheck() const {
  const std::string shadow = "/proc/self/fd/" + std::to_string(fd_);
  // Opening through /proc makes a new open file with its own position and read-only access; a dup
  // would share both with fd_.
  posix::FileDescriptor file(posix::openAt(AT_FDCWD, shadow.c_str(), O_RDONLY));
  if (!file.valid()) throw posix::Refusal("cannot check " + label_ + ": " + std::strerror(errno));
  return std::make_unique<FatCheck>(std::move(file), label_);
}

// fsck_ is built from file_.get(), so file_ must stay declared before it: members are initialised
// in the order of their declaration.
FatCheck::FatCheck(posix::FileDescriptor file, std::string label)
    : file_(std::move(file)),
      label_(std::move(label)),
      fsck_({"fsck.fat", "-n", "/proc/self/fd/" + std::to_string(file_.get())},
            {fsckTunables()}, file_.get()) {}

void FatCheck::verdict(std::string_view advice) {
  const ToolResult result = fsck_.wait();
  if (result.exit_status == 0) return;
  // Tested apart from the other failures, so that a tool that never ran is not reported as faults
  // in the file system.
  if (!result.started) throw posix::Refusal("cannot check " + label_ + ": " + toolFailure(result));
  // fsck.fat names the first fault after its banner line, or on standard error.
  std::string found = result.output;
  if (const std::size_t banner = found.find('\n'); banner != std::string::npos) {
    found.erase(0, banner + 1);
  }
  ToolResult said = result;
  // The report without its first line takes the place of the error text before toolFailure words
  // it. When nothing followed the banner, the tool's own standard error stays.
  said.errors = found.empty() ? result.errors : found;
  throw posix::Refusal("fsck.fat -n finds faults in the FAT file system of " + label_ + ": " +
                       toolFailure(said) + std::string(advice));
}

}  // namespace rotela::image
