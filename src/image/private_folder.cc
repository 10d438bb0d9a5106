/*
 * Gives a run one locked folder in the temporary folder and clears away those whose run has died.
 * The constructor makes the folder under a passing name, locks it and renames it, and the
 * destructor deletes it with its contents. The lock is the sign of life: removeAbandoned takes a
 * folder as abandoned when it can lock it itself.
 */
#include "image/private_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "image/staging.h"
#include "posix/files.h"
#include "posix/folders.h"
#include "posix/locks.h"
#include "posix/note.h"
#include "posix/refusal.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

namespace fs = std::filesystem;

// A folder is made under this name, locked, and only then renamed, so that
// no other run ever sees it unlocked under its own name. One killed before
// the rename goes once it is old.
constexpr std::string_view kNewPrefix = "rotela-new-";
constexpr time_t kNewFolderSeconds = 60;

void removeAbandoned(const std::string& parent, std::string_view prefix, std::string_view program) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator(parent, error)) {
    const std::string name = item.path().filename().string();
    const bool made = name.starts_with(prefix) && name.size() == prefix.size() + 6;
    if (!made && !name.starts_with(kNewPrefix)) continue;
    posix::FileDescriptor folder(
        posix::openAt(AT_FDCWD, item.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    // The lock is kept to the end of this turn of the loop, so the folder stays claimed while it
    // is deleted.
    if (!folder.valid() || !posix::tryLock(folder.get(), true)) continue;
    struct stat st {};
    // Under the new name a folder may be unlocked just because its run has yet to lock it, so age
    // decides: at 59 seconds it stays, at 60 it goes.
    if (!made &&
        (!posix::statOf(folder.get(), st) || time(nullptr) - st.st_mtime < kNewFolderSeconds)) {
      continue;
    }
    if (fs::remove_all(item.path(), error) != static_cast<std::uintmax_t>(-1) && made) {
      posix::note(program, "removed " + item.path().string() + ", left by a run that was killed");
    }
  }
}

}  // namespace

void removeLeftFolders(std::string_view prefix, std::string_view program) {
  removeAbandoned(usableTemporaryFolder(), prefix, program);
}

PrivateFolder::PrivateFolder(std::string_view prefix, std::string_view program,
                             bool remove_left) {
  const std::string parent = usableTemporaryFolder();
  if (remove_left) removeAbandoned(parent, prefix, program);
  const std::string made =
      posix::makeUniqueFolder(parent + "/" + std::string(kNewPrefix) + "XXXXXX");
  if (made.empty()) {
    throw posix::Refusal(
        "cannot make a private folder in the temporary folder " + parent +
        " (TMPDIR): " + (errno == ENOSPC || errno == EDQUOT ? "it is full" : std::strerror(errno)));
  }
  folder_.reset(posix::openAt(AT_FDCWD, made.c_str(), O_RDONLY | O_DIRECTORY));
  // The six random characters carry over, since removeAbandoned looks for the prefix and exactly
  // six more.
  path_ = parent + "/" + std::string(prefix) + made.substr(made.size() - 6);
  if (!folder_.valid() || !posix::lockExclusive(folder_.get()) ||
      !posix::renameNoReplace(made, path_)) {
    // No destructor runs for a constructor that throws, so the folder goes here.
    std::error_code ignored;
    fs::remove_all(made, ignored);
    throw posix::Refusal("cannot make and lock a private folder in " + parent);
  }
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  // folder_ closes only after this body, so the lock still holds during the removal.
  fs::remove_all(path_, ignored);
}

}  // namespace rotela::image
