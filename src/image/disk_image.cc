#include "image/disk_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "image/beside.h"
#include "image/image_in_use.h"
#include "image/zip_names.h"
#include "posix/ending_signals.h"
#include "posix/files.h"
#include "posix/folders.h"
#include "posix/io.h"
#include "posix/note.h"
#include "posix/refusal.h"
#include "posix/system_error.h"

namespace rotela::image {
namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::string_view kFolderPrefix = "rotela-image-";
constexpr std::size_t kTailBytes = 512;

// What the file holds there; less where it ends sooner, none where it cannot be read.
std::string readAt(int fd, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  try {
    bytes.resize(posix::readAt(fd, bytes.data(), length, offset));
  } catch (const posix::SystemError&) {
    bytes.clear();
  }
  return bytes;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// For the tests of a death between two steps of the journal:
// ROTELA_TEST_KILL_AT names the step after which the run is killed.
void killPoint(const char* step) {
  const char* at = std::getenv("ROTELA_TEST_KILL_AT");
  if (at && std::strcmp(at, step) == 0) posix::killThisProcess();
}

// Before the write-back went in place, a run killed at the wrong moment could
// leave a whole new image beside the old one, as ".rotela-" and six letters:
// one of the image's size is that, and goes.
void removeLeftCopies(const std::string& real_path, std::uint64_t size, std::string_view program) {
  const std::string folder = folderOf(real_path);
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with(".rotela-") || name.size() != 14 || item.path() == real_path) continue;
    struct stat st {};
    if (!posix::statAt(AT_FDCWD, item.path().c_str(), st) || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != size)
      continue;
    if (posix::unlinkAt(AT_FDCWD, item.path().c_str())) {
      posix::note(program, "removed " + item.path().string() +
                               ", a copy of the image that a killed run left");
    }
  }
}

// Raises what `check` (when there is one) finds, and else `error`; with `failed` after either.
[[noreturn]] void refuseCheckedFirst(FatCheck* check, const posix::Refusal& error,
                                     const std::string& failed) {
  if (check) {
    try {
      check->verdict();
    } catch (const posix::Refusal& fault) {
      throw posix::Refusal(fault.what() + failed);
    }
  }
  throw posix::Refusal(error.what() + failed);
}

}  // namespace

DiskImage::DiskImage(std::string path, std::optional<int> partition, Use use,
                     std::chrono::milliseconds lock_wait, std::string_view program)
    : path_(std::move(path)) {
  real_path_ = posix::realPath(path_);
  if (real_path_.empty()) real_path_ = path_;
  journal_ = journalPath(real_path_);
  // A journal is rolled back even by a reader, so both must be able to write;
  // one that a run killed while this one waited is seen once the lock is had.
  bool writable = use == Use::rotate;
  for (;;) {
    const bool journalled = posix::mayAccess(journal_, F_OK);
    writable = writable || journalled;
    openImage(writable, journalled);
    lockImage(image_.get(), writable, lock_wait, path_);
    if (writable || !posix::mayAccess(journal_, F_OK)) break;
    image_.reset();
  }
  const bool journalled = posix::mayAccess(journal_, F_OK);
  const auto size = static_cast<std::uint64_t>(opened_.st_size);
  const std::string head = readAt(image_.get(), 0, kHeadBytes);
  const std::string tail =
      size >= kTailBytes ? readAt(image_.get(), size - kTailBytes, kTailBytes) : "";
  layout_ = classifyContainer(head, tail, size);
  const std::string why = refusal(layout_.container, path_, writable);
  // Searching the host for other programs that hold the image takes a while
  // where many run: meanwhile a raw image's file system is read and its check
  // begun, which changes nothing. A container's server opens the image
  // itself, so it waits. What the search finds is raised first, and a
  // reading that failed is done again in its place, to fail as it would.
  std::optional<WorkBeside> reading;
  if (use == Use::rotate && why.empty() && !journalled && isRawKind(layout_.container)) {
    reading.emplace([&] { openVolume(partition, use, writable, false, program, false); });
  }
  try {
    if (writable) refuseIfInUse(image_.get(), path_);
    if (use == Use::rotate) removeLeftCopies(real_path_, size, program);
    if (!why.empty()) throw posix::Refusal(why);
  } catch (...) {
    reading.reset();
    throw;
  }
  if (reading) {
    try {
      reading->wait();
      removeLeftFolders(kFolderPrefix, program);
      return;
    } catch (...) {
      check_.reset();
      volume_.reset();
      shadow_.reset();
      disk_.reset();
      folder_.reset();
    }
  }
  openVolume(partition, use, writable, journalled, program, true);
}

void DiskImage::openVolume(std::optional<int> partition, Use use, bool writable, bool journalled,
                           std::string_view program, bool remove_left) {
  folder_.emplace(kFolderPrefix, program, remove_left);
  if (isRawKind(layout_.container)) {
    disk_ = rawDisk(image_.get(), layout_.data_offset, layout_.disk_bytes, path_);
  } else {
    disk_ = qemuDisk(real_path_, qemuFormat(layout_.container), writable, folder_->fd(), path_);
  }
  if (journalled) rollBackIfJournalled(program);
  // Our own server may touch the file as it opens it: the image is as found from here.
  if (!posix::statOf(image_.get(), opened_)) throw posix::Refusal("cannot read " + path_);

  where_ = findFatVolume(
      [&](std::uint64_t at, std::size_t length) {
        if (at >= disk_->sizeBytes()) return std::string();
        return disk_->read(at, std::min<std::uint64_t>(length, disk_->sizeBytes() - at));
      },
      disk_->sizeBytes(), partition, path_);
  const std::string label = where_.partition == 0
                                ? path_
                                : path_ + " (partition " + std::to_string(where_.partition) + ")";
  // A superfloppy's file system is the file itself, which nothing writes
  // before the verdict: fsck.fat reads it there while the shadow is made.
  if (use == Use::rotate && layout_.container == Container::raw && where_.offset_bytes == 0) {
    check_ = FatTools(image_.get(), 0, label).startCheck();
    check_reads_image_ = true;
  }
  shadow_ = std::make_shared<Shadow>(*disk_, where_.offset_bytes, where_.size_bytes, folder_->fd(),
                                     label);
  volume_.emplace(shadow_->fd(), 0, label);
  if (use == Use::read || check_) return;
  // The shadow is only read from here until the rotation's changes, so
  // fsck.fat checks it while the files are staged out of it.
  check_ = volume_->startCheck();
}

void DiskImage::awaitCheck() {
  if (!check_) return;
  const std::unique_ptr<FatCheck> check = std::move(check_);
  check->verdict("; repair it first (fsck.fat -a, with the emulator stopped)");
}

void DiskImage::openImage(bool writable, bool journalled) {
  image_.reset(posix::openAt(AT_FDCWD, path_.c_str(), writable ? O_RDWR : O_RDONLY));
  if (!image_.valid() && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    if (journalled) {
      throw posix::Refusal(path_ + " has the journal of a run that was killed (" + journal_ +
                           "), and is read-only, so it cannot be rolled back: make it writable "
                           "(chmod u+w) and run rotela on it");
    }
    throw posix::Refusal(path_ +
                         " is read-only, so Rotela leaves it as it is; make it writable "
                         "(chmod u+w) to rotate its logo");
  }
  if (!image_.valid())
    throw posix::Refusal("cannot open the image " + path_ + ": " + std::strerror(errno));
  if (!posix::statOf(image_.get(), opened_)) throw posix::Refusal("cannot read " + path_);
  // Without write permission a file is read-only, even to root.
  if (writable && (opened_.st_mode & 0222) == 0) {
    throw posix::Refusal(path_ +
                         " is read-only, so Rotela leaves it as it is; make it writable "
                         "(chmod u+w) to rotate its logo");
  }
  if (writable && !posix::mayAccess(folderOf(real_path_), W_OK)) {
    throw posix::Refusal("the folder of " + path_ +
                         " is read-only: Rotela keeps its journal beside the image while it "
                         "writes, so that folder must be writable");
  }
}

JournalIdentity DiskImage::identity() const {
  return {static_cast<std::uint64_t>(opened_.st_dev), static_cast<std::uint64_t>(opened_.st_ino),
          disk_->sizeBytes(), static_cast<std::uint32_t>(layout_.container)};
}

void DiskImage::rollBackIfJournalled(std::string_view program) {
  const std::optional<FoundJournal> found = readJournal(journal_);
  if (!found) return;
  const std::string who(program);
  if (!found->whole) {
    // Cut short, so the run died before its first write: the image is as it was.
    removeJournal(journal_);
    posix::note(who, "removed the unfinished journal " + journal_ +
                         " of a run that was killed before it changed " + path_);
    return;
  }
  if (!(found->identity == identity())) {
    throw posix::Refusal(journal_ + " is the journal of another image than " + path_ +
                         " (it was replaced or copied since): Rotela leaves both as they are; "
                         "remove the journal if the image is known to be sound");
  }
  rollBack(found->records);
  removeJournal(journal_);
  posix::note(who, "rolled " + path_ + " back to the state before a run that was killed (journal " +
                       journal_ + ")");
}

void DiskImage::rollBack(const std::vector<JournalRecord>& records) {
  // Old bytes written again are the same bytes: a rollback cut short is done again.
  for (std::size_t i = 0; i < records.size(); ++i) {
    disk_->write(records[i].offset, records[i].bytes);
    if (i == 0) killPoint("rollback-record");
  }
  disk_->flush();
}

void DiskImage::fetch(const RunFiles& files) {
  shadow_->fetch(files.all());
  if (!files.archive) return;
  std::vector<std::vector<std::string>> members;
  const std::string copy = "/proc/self/fd/" + std::to_string(folder_->fd()) + "/archive.zip";
  for (const std::string& archive : shadow_->fileBytes(*files.archive)) {
    const posix::FileDescriptor file(
        posix::openAt(AT_FDCWD, copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!file.valid() || !posix::writeQuietly(file.get(), archive)) {
      throw posix::Refusal(
          "cannot keep a copy of the logo archive of " + path_ + " in the temporary folder: " +
          (errno == ENOSPC || errno == EDQUOT ? "it is full" : std::strerror(errno)));
    }
    for (const std::string& name : zipMemberBaseNames(copy)) members.push_back({name});
  }
  (void)posix::unlinkAt(AT_FDCWD, copy.c_str());
  shadow_->fetch(members);
}

void DiskImage::refuseIfChanged() const {
  struct stat now {};
  if (!posix::statAt(AT_FDCWD, real_path_.c_str(), now, true) || !sameFile(now, opened_)) {
    throw posix::Refusal(path_ +
                         " changed while Rotela ran, so the run's changes were not written "
                         "back: stop the emulator first");
  }
}

void DiskImage::writeBack(const std::vector<Change>& changes,
                          const std::function<void()>& first_verdict) {
  // A first check of the image itself runs on while the shadow changes and
  // is checked again; one of the shadow must end before it changes.
  if (!check_reads_image_ || changes.empty()) first_verdict();
  if (changes.empty()) return;
  const std::string failed = "; " + path_ + " is left as it was";
  std::unique_ptr<FatCheck> check;
  std::vector<Patch> patches;
  try {
    for (const Change& change : changes) {
      if (change.host_path.empty()) {
        volume_->remove(change.fat_path);
      } else {
        volume_->copyIn(change.host_path, change.fat_path);
        volume_->restoreAttributes(change.fat_path, change.was);
      }
    }
    // The shadow is whole: fsck.fat reads it while the patches are found and
    // journalled, and nothing reaches the image before its verdict.
    check = volume_->startCheck();
    patches = shadow_->patches();
    refuseIfChanged();
  } catch (const posix::Refusal& error) {
    first_verdict();  // an image found not clean is what is said
    refuseCheckedFirst(check.get(), error, failed);
  }
  first_verdict();
  putInPlace(patches, std::move(check));
}

void DiskImage::putInPlace(const std::vector<Patch>& patches, std::unique_ptr<FatCheck> check) {
  const std::string failed = "; " + path_ + " is left as it was";
  std::vector<JournalRecord> records;
  for (const Patch& patch : patches) {
    if (!patch.old_bytes.empty())
      records.push_back({where_.offset_bytes + patch.offset, patch.old_bytes});
  }
  const bool writes = !patches.empty();
  try {
    if (writes) writeJournal(journal_, identity(), records);
  } catch (const posix::Refusal& error) {
    refuseCheckedFirst(check.get(), error, failed);
  }
  if (writes) killPoint("journal-written");
  try {
    check->verdict();
    refuseIfChanged();  // an emulator that wrote while the check ran
  } catch (const posix::Refusal& error) {
    if (writes) {
      try {
        removeJournal(journal_);
      } catch (const posix::Refusal& again) {
        // Nothing was written: the journal left puts the same bytes back next time.
        posix::note("rotela", again.message());
      }
    }
    throw posix::Refusal(error.what() + failed);
  }
  if (!writes) return;
  // Nothing reads the shadow from here on: on a large volume its file (held
  // by the check too) and copies take a while to let go, which they do while
  // the patches go in.
  shadow_going_.emplace([going = std::move(shadow_),
                         checked = std::shared_ptr<FatCheck>(std::move(check))]() mutable {
    checked.reset();
    going.reset();
  });
  try {
    for (std::size_t i = 0; i < patches.size(); ++i) {
      disk_->write(where_.offset_bytes + patches[i].offset, patches[i].bytes);
      if (i == 0) killPoint("first-patch-written");
    }
    killPoint("patches-written");
    disk_->flush();
    killPoint("flushed");
    // The image must now hold what fsck.fat found clean in the shadow.
    for (const Patch& patch : patches) {
      if (disk_->read(where_.offset_bytes + patch.offset, patch.bytes.size()) != patch.bytes)
        throw posix::Refusal("what was written to " + path_ + " does not read back the same");
    }
    killPoint("checked");
  } catch (const posix::Refusal& error) {
    try {
      rollBack(records);
      removeJournal(journal_);
    } catch (const posix::Refusal& again) {
      throw posix::Refusal(std::string(error.what()) + "; rolling back failed too (" +
                           again.what() + "): the next run rolls it back from " + journal_);
    }
    throw posix::Refusal(error.what() + failed);
  }
  try {
    removeJournal(journal_);
  } catch (const posix::Refusal& error) {
    // The new state is whole: a journal left only puts back the old one next time.
    posix::note("rotela", error.message());
  }
  killPoint("journal-removed");
}

}  // namespace rotela::image
