#include "dos/scratch_files.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

#include "posix/ending_signals.h"
#include "posix/files.h"

namespace rotela::dos {
namespace {

struct Slot {
  std::atomic<int> folder{-1};  // set last: the entry is whole once it counts
  char entry[NAME_MAX + 1] = {};
};

std::array<Slot, 4> slots;

// Async-signal-safe: unlinkat only.
void removeAll() {
  for (const Slot& slot : slots) {
    if (const int folder = slot.folder.load(); folder >= 0)
      (void)posix::unlinkAt(folder, slot.entry);
  }
}

}  // namespace

void removeOnEndingSignal(const HostName& name) {
  if (name.kind != HostName::Kind::file || !name.folder || name.entry.empty() ||
      name.entry.size() > NAME_MAX) {
    return;
  }
  // The folders stay open for the handler for as long as the program runs.
  static std::vector<std::shared_ptr<const posix::FileDescriptor>> kept;
  static const bool installed = [] {
    posix::onEndingSignal(removeAll);
    return true;
  }();
  (void)installed;
  for (Slot& slot : slots) {
    const int folder = slot.folder.load();
    if (folder == name.folder->get() && name.entry == slot.entry) return;
    if (folder >= 0) continue;
    kept.push_back(name.folder);
    std::memcpy(slot.entry, name.entry.c_str(), name.entry.size() + 1);
    slot.folder = name.folder->get();
    return;
  }
}

}  // namespace rotela::dos
