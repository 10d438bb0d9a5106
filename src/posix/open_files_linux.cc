// Linux: /proc/PID/fd/N links name what each process has open.
#include <dirent.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "posix/files.h"
#include "posix/open_files.h"
#include "posix/process_info.h"

namespace rotela::posix {
namespace {

bool allDigits(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether process `pid` has the file open. Only a descriptor whose link names
// a file can be it: its path is the file's, or, for a file with more than one
// name, a look at its device and inode says so.
bool holds(const std::string& pid, const struct stat& file, const std::string& real_path) {
  const std::string folder = "/proc/" + pid + "/fd";
  const std::optional<std::vector<std::string>> fds = folderEntries(AT_FDCWD, folder.c_str());
  if (!fds) return false;
  for (const std::string& fd : *fds) {
    const std::string link = folder + "/" + fd;
    const std::optional<std::string> target = readLink(link);
    if (!target || target->empty() || (*target)[0] != '/') continue;  // a socket, a pipe
    if (file.st_nlink <= 1 && !target->starts_with(real_path)) continue;
    struct stat st {};
    if (statAt(AT_FDCWD, link.c_str(), st, true) && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// The parent of process `pid`; 0 when it cannot be told (the process has ended).
long parentOf(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  // "PID (NAME) STATE PARENT ...", where the name may hold blanks and brackets.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream rest(line.substr(name_end + 1));
  std::string state;
  long parent = 0;
  rest >> state >> parent;
  return parent;
}

}  // namespace

std::string processName(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "a process" : name;
}

FileHolder firstOtherHolder(int fd, const std::function<bool(std::string_view)>& skip) {
  struct stat file {};
  if (!statOf(fd, file)) return {};
  const std::string real_path = folderPath(fd);
  const std::string self = std::to_string(processId());
  const std::optional<std::vector<std::string>> processes = folderEntries(AT_FDCWD, "/proc");
  if (!processes) return {};
  for (const std::string& pid : *processes) {
    if (!allDigits(pid) || pid == self || !holds(pid, file, real_path)) continue;
    // A tool of this process's own (fsck.fat reading the file) is no other holder,
    // nor is a process that ended since its descriptors were read: our own tool,
    // reaped meanwhile, would otherwise be named as "a process" holding the file.
    const long parent = parentOf(pid);
    if (parent == 0 || parent == processId()) continue;
    const long number = std::stol(pid);
    std::string name = processName(number);
    if (skip && skip(name)) continue;
    return {number, std::move(name)};
  }
  return {};
}

}  // namespace rotela::posix
