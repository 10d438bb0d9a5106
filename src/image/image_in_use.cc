#include "image/image_in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "image/image_error.h"

namespace rotela::image {
namespace {

std::string commandName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "a process" : name;
}

bool allDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// Whether a process has the file (device, inode) open, by its descriptors.
bool holds(const std::string& pid, const struct stat& file) {
  const std::string folder = "/proc/" + pid + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (!fds) return false;
  bool found = false;
  while (const dirent* entry = readdir(fds)) {
    struct stat st {};
    if (entry->d_name[0] == '.') continue;
    if (stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}

// The first fcntl lock (OFD or POSIX) that another holder has on the file.
bool hasForeignLock(int fd, pid_t& holder) {
#if defined(F_OFD_GETLK)
  constexpr int kGetLock = F_OFD_GETLK;
#else
  constexpr int kGetLock = F_GETLK;
#endif
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, kGetLock, &lock) != 0 || lock.l_type == F_UNLCK) return false;
  holder = lock.l_pid;
  return true;
}

}  // namespace

std::string otherHolders(int fd) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return "";
  const std::string self = std::to_string(getpid());
  std::string found;
  DIR* processes = opendir("/proc");
  if (!processes) return "";
  while (const dirent* entry = readdir(processes)) {
    if (!allDigits(entry->d_name) || entry->d_name == self || !holds(entry->d_name, file)) continue;
    if (!found.empty()) found += ", ";
    found += commandName(entry->d_name) + " (pid " + entry->d_name + ")";
  }
  closedir(processes);
  return found;
}

void claimImage(int fd, const std::string& label) {
  pid_t holder = 0;
  if (hasForeignLock(fd, holder)) {
    // An OFD lock reports no pid (-1); a POSIX lock reports its owner.
    const std::string who =
        holder > 0 ? commandName(std::to_string(holder)) + " (pid " + std::to_string(holder) + ")"
                   : "another program";
    throw ImageError(label + " is locked by " + who +
                     ", which is running from it: stop the emulator first");
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return;  // a file system without flock: the /proc look still applies
    const std::string holders = otherHolders(fd);
    if (holders.find("rotela") != std::string::npos) {
      throw ImageError(label + " is being changed by another rotela run (" + holders +
                       "); run again when it has ended");
    }
    throw ImageError(label + " is locked by " + (holders.empty() ? "another program" : holders) +
                     ": stop the emulator first");
  }
  if (const std::string holders = otherHolders(fd); !holders.empty()) {
    throw ImageError(label + " is open in " + holders + ": stop the emulator first");
  }
}

}  // namespace rotela::image
