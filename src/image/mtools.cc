#include "image/mtools.h"

#include "image/image_error.h"
#include "image/tool_process.h"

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

std::string mtoolsPath(const std::string& path) { return "::/" + path; }

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '.' || line.back() == ' ')) line.pop_back();
  return line.empty() ? "no message" : line;
}

}  // namespace

FatTools::FatTools(int fd, std::uint64_t offset_bytes, std::string label)
    : fd_(fd), offset_bytes_(offset_bytes), label_(std::move(label)) {}

std::string FatTools::imageArgument() const {
  std::string argument = "/proc/self/fd/" + std::to_string(fd_);
  if (offset_bytes_ != 0) argument += "@@" + std::to_string(offset_bytes_);
  return argument;
}

std::string FatTools::mtools(const std::string& what, std::vector<std::string> argv) const {
  argv.insert(argv.begin() + 1, {"-i", imageArgument()});
  const ToolResult result = runTool(argv, mtoolsEnvironment(), fd_);
  if (result.exit_status != 0) {
    throw ImageError("cannot " + what + " in " + label_ + ": " + firstLine(result.errors) +
                     (result.exit_status < 0 && result.errors.empty()
                          ? " (is mtools installed? apt-get install mtools)"
                          : ""));
  }
  return result.output;
}

std::vector<FatEntry> FatTools::list(const std::string& directory) const {
  const std::string where = mtoolsPath(directory);
  const std::string prefix = directory.empty() ? "::/" : where + "/";
  std::vector<FatEntry> entries;
  // The bare listing marks a directory with a trailing "/".
  const std::string names = mtools("read " + where, {"mdir", "-a", "-b", where});
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    std::string line = names.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    line.erase(0, prefix.size());
    FatEntry entry;
    entry.is_directory = !line.empty() && line.back() == '/';
    if (entry.is_directory) line.pop_back();
    if (line.empty() || line == "." || line == "..") continue;
    entry.name = line;
    entries.push_back(entry);
  }
  // The attributes stand before the path in mattrib's listing.
  const std::string attributes =
      entries.empty() ? "" : mtools("read " + where, {"mattrib", prefix + "*"});
  for (std::size_t start = 0; start < attributes.size();) {
    std::size_t end = attributes.find('\n', start);
    if (end == std::string::npos) end = attributes.size();
    const std::string line = attributes.substr(start, end - start);
    start = end + 1;
    const std::size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    const std::string name = line.substr(at + prefix.size());
    const std::string flags = line.substr(0, at);
    for (FatEntry& entry : entries) {
      if (entry.name != name) continue;
      entry.read_only = flags.find('R') != std::string::npos;
      entry.hidden = flags.find('H') != std::string::npos;
      entry.system = flags.find('S') != std::string::npos;
    }
  }
  return entries;
}

void FatTools::copyOut(const std::string& path, const std::string& to) const {
  mtools("read " + mtoolsPath(path), {"mcopy", "-n", "-m", mtoolsPath(path), to});
}

void FatTools::copyIn(const std::string& from, const std::string& path) const {
  mtools("write " + mtoolsPath(path), {"mcopy", "-o", "-m", from, mtoolsPath(path)});
}

void FatTools::remove(const std::string& path) const {
  mtools("delete " + mtoolsPath(path), {"mdel", mtoolsPath(path)});
}

void FatTools::restoreAttributes(const std::string& path, const FatEntry& entry) const {
  // mcopy writes a file anew with the archive attribute alone.
  if (!entry.hidden && !entry.system) return;
  std::vector<std::string> argv = {"mattrib"};
  if (entry.hidden) argv.push_back("+h");
  if (entry.system) argv.push_back("+s");
  argv.push_back(mtoolsPath(path));
  mtools("set the attributes of " + mtoolsPath(path), argv);
}

void FatTools::check() const {
  const ToolResult result =
      runTool({"fsck.fat", "-n", "/proc/self/fd/" + std::to_string(fd_)}, {}, fd_);
  if (result.exit_status == 0) return;
  if (result.exit_status < 0 && result.output.empty()) {
    throw ImageError("cannot check " + label_ +
                     ": fsck.fat did not run (apt-get install dosfstools)");
  }
  // fsck.fat names the first fault after its banner line, or on standard error.
  std::string found = result.output;
  if (const std::size_t banner = found.find('\n'); banner != std::string::npos) {
    found.erase(0, banner + 1);
  }
  if (found.empty()) found = result.errors;
  throw ImageError("fsck.fat -n finds faults in the FAT file system of " + label_ + ": " +
                   firstLine(found));
}

}  // namespace rotela::image
