/*
 * Turns saved byte ranges into one checksummed string and back, and keeps that string in a file
 * whose creation and deletion are both synced to disk. journalBytes and parseJournal only handle
 * memory, while writeJournal and readJournal wrap them in file access and turn system errors into
 * refusals. The caller writes the journal before it touches the image and removes it last. The
 * offsets that parseJournal reads must stay in step with the order in which journalBytes appends.
 */
#include "image/journal.h"

#include <cerrno>
#include <cstring>

#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/folders.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "posix/system_error.h"

namespace rotela::image {
namespace {

// The layout: the magic line, the identity, the count of records; each
// record's offset, length and bytes; a checksum of all before it. Numbers
// are 64-bit little-endian.
constexpr std::string_view kMagic = "rotela journal 1";
// The magic line is exactly 16 characters, followed by five numbers (device, inode, disk size,
// container, record count), so records start at byte 56.
constexpr std::size_t kHeaderBytes = 16 + 5 * 8;

void put(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i, value >>= 8) out += static_cast<char>(value & 0xFF);
}

// The caller must make sure that eight bytes exist at `at`, as nothing is checked here. The cast
// to unsigned char keeps a byte such as 0x80 from sign-extending over the bytes already read.
std::uint64_t get(const std::string& in, std::size_t at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(in[at + i]);
  return value;
}

// FNV-1a: a torn or cut journal does not sum right.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  for (const unsigned char c : bytes) sum = (sum ^ c) * 0x100000001b3ULL;
  return sum;
}

// Gives "/" for "/a.img", "/d" for "/d/a.img" and "." for "a.img", so the result can always be
// opened as a folder name.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncing a file does not by itself secure its name; the folder that holds the entry needs an
// fsync of its own.
void syncFolder(const std::string& path, const std::string& what) {
  const posix::FileDescriptor folder(
      posix::openAt(AT_FDCWD, folderOf(path).c_str(), O_RDONLY | O_DIRECTORY));
  if (!folder.valid() || !posix::syncFile(folder.get()))
    throw posix::Refusal("cannot make " + what + " durable: " + std::strerror(errno));
}

bool isFull(int number) { return number == ENOSPC || number == EFBIG || number == EDQUOT; }

}  // namespace

std::string journalPath(const std::string& real_path) { return real_path + ".rotela-journal"; }

std::string journalBytes(const JournalIdentity& identity,
                         const std::vector<JournalRecord>& records) {
  std::string bytes(kMagic);
  put(bytes, identity.device);
  put(bytes, identity.inode);
  put(bytes, identity.disk_bytes);
  put(bytes, identity.container);
  put(bytes, records.size());
  for (const JournalRecord& record : records) {
    put(bytes, record.offset);
    put(bytes, record.bytes.size());
    bytes += record.bytes;
  }
  // The sum is taken before put appends it, so it covers everything but itself.
  put(bytes, checksum(bytes));
  return bytes;
}

FoundJournal parseJournal(const std::string& bytes) {
  FoundJournal found;
  // The shortest journal is 64 bytes: the header and the checksum, with no records. The size test
  // must come first, as the reads below rely on it.
  if (bytes.size() < kHeaderBytes + 8 || bytes.compare(0, kMagic.size(), kMagic) != 0) return found;
  const std::size_t body = bytes.size() - 8;
  if (get(bytes, body) != checksum(std::string_view(bytes).substr(0, body))) return found;
  found.identity = {get(bytes, 16), get(bytes, 24), get(bytes, 32),
                    static_cast<std::uint32_t>(get(bytes, 40))};
  const std::uint64_t count = get(bytes, 48);
  std::size_t at = kHeaderBytes;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (at + 16 > body) return {};
    const std::uint64_t offset = get(bytes, at), length = get(bytes, at + 8);
    at += 16;
    // Compared by subtraction, since at + length could wrap for a huge length; the test above has
    // already ensured that `at` does not exceed body.
    if (length > body - at) return {};
    found.records.push_back({offset, bytes.substr(at, length)});
    at += length;
  }
  // Bytes left over after the last counted record also make the journal not whole, and its records
  // are dropped.
  found.whole = at == body;
  if (!found.whole) found.records.clear();
  return found;
}

void writeJournal(const std::string& path, const JournalIdentity& identity,
                  const std::vector<JournalRecord>& records) {
  const std::string bytes = journalBytes(identity, records);
  // A file-size limit must come back as EFBIG, not as the signal that ends the run.
  const posix::FileSizeSignalIgnored no_signal;
  // O_EXCL makes an existing journal an error. That failure is thrown before the try block, so the
  // older journal is neither overwritten nor unlinked.
  posix::FileDescriptor file(
      posix::openAt(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!file.valid()) {
    throw posix::Refusal("cannot make the journal " + path + ": " + std::strerror(errno));
  }
  try {
    posix::writeAll(file.get(), bytes);
    if (!posix::syncFile(file.get())) posix::raiseSystemError("fsync");
    file.close();
  } catch (const posix::SystemError& error) {
    (void)posix::unlinkAt(AT_FDCWD, path.c_str());
    throw posix::Refusal(
        "cannot write the journal " + path + ": " +
        (isFull(error.errorNumber()) ? std::string("the disk is full") : error.what()));
  }
  try {
    syncFolder(path, "the journal " + path);
  } catch (const posix::Refusal&) {
    // Nothing of the image has changed yet: a journal left here would make the
    // next run roll back, and say that a run was killed, for nothing.
    (void)posix::unlinkAt(AT_FDCWD, path.c_str());
    throw;
  }
}

// A missing journal gives nullopt, and a damaged one gives a result with whole false. Other
// failures raise a refusal, including a symbolic link at the path, which O_NOFOLLOW rejects.
std::optional<FoundJournal> readJournal(const std::string& path) {
  const posix::FileDescriptor file(posix::openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW));
  if (!file.valid()) {
    if (errno == ENOENT) return std::nullopt;
    throw posix::Refusal("cannot read the journal " + path + ": " + std::strerror(errno));
  }
  std::string bytes;
  char buffer[65536];
  try {
    while (const std::size_t got = posix::readSome(file.get(), buffer, sizeof buffer))
      bytes.append(buffer, got);
  } catch (const posix::SystemError& error) {
    throw posix::Refusal("cannot read the journal " + path + ": " + error.what());
  }
  return parseJournal(bytes);
}

void removeJournal(const std::string& path) {
  // A journal that is already gone counts as removed, and the folder is still synced, so an
  // earlier removal becomes durable too.
  if (!posix::unlinkAt(AT_FDCWD, path.c_str()) && errno != ENOENT)
    throw posix::Refusal("cannot remove the journal " + path + ": " + std::strerror(errno));
  syncFolder(path, "the removal of the journal " + path);
}

}  // namespace rotela::image
