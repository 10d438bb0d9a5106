#include "image/image_in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "image/image_error.h"

namespace rotela::image {
namespace {

constexpr std::chrono::milliseconds kPoll{5};
constexpr std::chrono::seconds kNoteAfter{1};
// A killed run's qemu-nbd dies with it, a moment later: so long it may still be seen.
constexpr std::chrono::seconds kServerEnds{2};

std::string commandName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "a process" : name;
}

bool isRotela(const std::string& name) { return name == "rotela" || name == "rotela-logo"; }

bool allDigits(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// Whether a process has the file open. Only a descriptor whose link names a
// file can be it: its path is the image's, or, for an image with more than
// one name, a look at its device and inode says so.
bool holds(const std::string& pid, const struct stat& file, const std::string& real_path) {
  const std::string folder = "/proc/" + pid + "/fd/";
  DIR* fds = opendir(folder.c_str());
  if (!fds) return false;
  bool found = false;
  char target[4096];
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const std::string link = folder + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || target[0] != '/') continue;  // a socket, a pipe, an anonymous inode
    const std::string_view named(target, static_cast<std::size_t>(length));
    if (file.st_nlink <= 1 && !named.starts_with(real_path)) continue;
    struct stat st {};
    if (stat(link.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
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

std::string realPathOf(int fd) {
  char target[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(self.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

}  // namespace

std::string otherHolder(int fd, bool with_rotela) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return "";
  const std::string real_path = realPathOf(fd);
  const std::string self = std::to_string(getpid());
  std::string found;
  DIR* processes = opendir("/proc");
  if (!processes) return "";
  while (const dirent* entry = readdir(processes)) {
    if (!allDigits(entry->d_name) || entry->d_name == self) continue;
    if (!holds(entry->d_name, file, real_path)) continue;
    const std::string name = commandName(entry->d_name);
    if (!with_rotela && isRotela(name)) continue;
    found = name + " (pid " + entry->d_name + ")";
    break;
  }
  closedir(processes);
  return found;
}

void lockImage(int fd, bool exclusive, std::chrono::milliseconds longest_wait,
               const std::string& label) {
  const auto start = std::chrono::steady_clock::now();
  bool noted = false;
  for (;;) {
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return;  // no flock here: the other looks still apply
    const std::string holder = otherHolder(fd, true);
    if (!holder.empty() && !isRotela(holder.substr(0, holder.find(" (")))) {
      throw ImageError(label + " is locked by " + holder + ": stop the emulator first");
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - start >= longest_wait) {
      throw ImageError(label + " is in use by another run (" +
                       (holder.empty() ? std::string("of another user") : holder) +
                       ") -- nothing changed");
    }
    if (!noted && now - start >= kNoteAfter) {
      std::fprintf(stderr, "rotela: waiting for another run on %s to end\n", label.c_str());
      noted = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void refuseIfInUse(int fd, const std::string& label) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    pid_t holder = 0;
    std::string who;
    bool locked = hasForeignLock(fd, holder);
    if (locked) {
      // An OFD lock reports no pid (-1); a POSIX lock reports its owner.
      who = holder > 0
                ? commandName(std::to_string(holder)) + " (pid " + std::to_string(holder) + ")"
                : otherHolder(fd, false);
    } else {
      who = otherHolder(fd, false);
    }
    if (!locked && who.empty()) return;
    // A lock whose holder has already left /proc is one on its way out.
    if ((who.empty() || who.starts_with("qemu-nbd")) &&
        std::chrono::steady_clock::now() - start < kServerEnds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (locked) {
      throw ImageError(label + " is locked by " + (who.empty() ? "another program" : who) +
                       ", which is running from it: stop the emulator first");
    }
    throw ImageError(label + " is open in " + who + ": stop the emulator first");
  }
}

}  // namespace rotela::image
