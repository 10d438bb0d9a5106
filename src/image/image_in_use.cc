#include "image/image_in_use.h"

#include <cerrno>
#include <cstdio>
#include <thread>

#include "posix/locks.h"
#include "posix/note.h"
#include "posix/open_files.h"
#include "posix/refusal.h"

namespace rotela::image {
namespace {

constexpr std::chrono::milliseconds kPoll{5};
constexpr std::chrono::seconds kNoteAfter{1};
// A killed run's qemu-nbd dies with it, a moment later, and its fsck.fat,
// which may read the image itself, ends its check: so long they may still be seen.
constexpr std::chrono::seconds kServerEnds{2};

bool mayBeAKilledRunsTool(const posix::FileHolder& holder) {
  return holder.pid == 0 || holder.name == "qemu-nbd" || holder.name == "fsck.fat";
}

bool isRotela(std::string_view name) { return name == "rotela" || name == "rotela-logo"; }

std::string described(const posix::FileHolder& holder) {
  return holder.name + " (pid " + std::to_string(holder.pid) + ")";
}

// The first other process that /proc shows with the image open, leaving out
// rotela runs unless `with_rotela`; pid 0 for none.
posix::FileHolder openedBy(int fd, bool with_rotela) {
  return posix::firstOtherHolder(
      fd, [with_rotela](std::string_view name) { return !with_rotela && isRotela(name); });
}

}  // namespace

void lockImage(int fd, bool exclusive, std::chrono::milliseconds longest_wait,
               const std::string& label) {
  const auto start = std::chrono::steady_clock::now();
  bool noted = false;
  for (;;) {
    if (posix::tryLock(fd, exclusive)) return;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return;  // no flock here: the other looks still apply
    const posix::FileHolder holder = openedBy(fd, true);
    const auto now = std::chrono::steady_clock::now();
    // The lock of a run that was just killed goes a moment after its files,
    // while its tools may still hold the image.
    const bool passing = mayBeAKilledRunsTool(holder) && now - start < kServerEnds;
    if (holder.pid != 0 && !isRotela(holder.name) && !passing) {
      throw posix::Refusal(label + " is locked by " + described(holder) +
                           ": stop the emulator first");
    }
    if (now - start >= longest_wait) {
      throw posix::Refusal(label + " is in use by another run (" +
                           (holder.pid == 0 ? std::string("of another user") : described(holder)) +
                           ") -- nothing changed");
    }
    if (!noted && now - start >= kNoteAfter) {
      posix::note("rotela", "waiting for another run on " + label + " to end");
      noted = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

void refuseIfInUse(int fd, const std::string& label) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::optional<long> lock_owner = posix::otherLockHolder(fd);
    const bool locked = lock_owner.has_value();
    // An OFD lock reports no pid (-1); a POSIX lock reports its owner.
    const posix::FileHolder holder =
        locked && *lock_owner > 0 ? posix::FileHolder{*lock_owner, posix::processName(*lock_owner)}
                                  : openedBy(fd, false);
    if (!locked && holder.pid == 0) return;
    // A lock whose holder has already left /proc is one on its way out.
    if (mayBeAKilledRunsTool(holder) && std::chrono::steady_clock::now() - start < kServerEnds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (locked) {
      throw posix::Refusal(label + " is locked by " +
                           (holder.pid == 0 ? "another program" : described(holder)) +
                           ", which is running from it: stop the emulator first");
    }
    throw posix::Refusal(label + " is open in " + described(holder) + ": stop the emulator first");
  }
}

}  // namespace rotela::image
