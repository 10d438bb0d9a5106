// The rollback journal beside an image, in SQLite's manner: the old bytes of
// every range that a write-back overwrites where the disk was in use, made
// durable before the first write, and deleted once the new state is whole and
// checked. A journal found means a run died in between: its old bytes go back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rotela::image {

/// The journal of the image whose file is `real_path`: "win31.img.rotela-journal".
[[nodiscard]] std::string journalPath(const std::string& real_path);

/// Which image a journal belongs to.
struct JournalIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t disk_bytes = 0;  ///< the disk as its container shows it
  std::uint32_t container = 0;

  bool operator==(const JournalIdentity&) const = default;
};

/// Old bytes at an offset of the disk.
struct JournalRecord {
  std::uint64_t offset = 0;
  std::string bytes;
};

/// Writes the journal at `path`, which must not exist yet, and makes it and
/// its name durable (fsync of the file and its folder). Raises a refusal,
/// saying so when the disk is full, and leaves no journal behind.
void writeJournal(const std::string& path, const JournalIdentity& identity,
                  const std::vector<JournalRecord>& records);

/// A journal read back whole; nothing for one that is not there.
struct FoundJournal {
  bool whole = false;  ///< false: cut short or damaged, so no write had begun
  JournalIdentity identity;
  std::vector<JournalRecord> records;
};
[[nodiscard]] std::optional<FoundJournal> readJournal(const std::string& path);

/// Removes the journal and makes its removal durable. Raises a refusal.
void removeJournal(const std::string& path);

/// The journal's bytes, and their reading: for the tests of the format.
[[nodiscard]] std::string journalBytes(const JournalIdentity& identity,
                                       const std::vector<JournalRecord>& records);
[[nodiscard]] FoundJournal parseJournal(const std::string& bytes);

}  // namespace rotela::image
