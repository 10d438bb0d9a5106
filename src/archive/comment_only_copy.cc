#include "archive/comment_only_copy.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "archive/zip_fields.h"
#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/file_system.h"
#include "dos/replacing_file.h"
#include "posix/file_copy.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::archive {
namespace {

// The end of central directory record: its signature, two disk numbers, two
// member counts, the directory's size and offset, and the comment's length.
constexpr std::size_t kRecordBytes = 22;
constexpr std::size_t kCommentLengthAt = 20;
constexpr std::string_view kRecordSignature("PK\x05\x06", 4);
// Values that say the Zip64 record holds the real one.
constexpr std::uint32_t kCountInZip64 = 0xFFFF;
constexpr std::uint32_t kOffsetInZip64 = 0xFFFFFFFF;

// Whether `tail`, the file from `record_at` to its end, is an end record of a
// one-disk archive that agrees with what the reader found, then the comment alone.
bool isRecordAsRead(std::string_view tail, std::uint64_t record_at, std::string_view comment,
                    std::uint64_t member_count) {
  if (!tail.starts_with(kRecordSignature)) return false;
  const auto field16 = [tail](std::size_t at) { return littleEndian(tail, at, 2); };
  const auto field32 = [tail](std::size_t at) { return littleEndian(tail, at, 4); };
  if (field16(4) != 0 || field16(6) != 0 || field16(8) != field16(10)) return false;
  if (field16(10) != kCountInZip64 && field16(10) != member_count) return false;
  const auto directory_bytes = static_cast<std::uint32_t>(field32(12));
  const auto directory_at = static_cast<std::uint32_t>(field32(16));
  if (directory_bytes != kOffsetInZip64 && directory_at != kOffsetInZip64 &&
      std::uint64_t{directory_at} + directory_bytes > record_at) {
    return false;
  }
  return field16(kCommentLengthAt) == comment.size() && tail.substr(kRecordBytes) == comment;
}

// Reads `length` bytes at `at`; a file that ends sooner has changed under us.
void readAt(int fd, char* bytes, std::size_t length, off_t at) {
  std::size_t got = 0;
  try {
    got = posix::readAt(fd, bytes, length, static_cast<std::uint64_t>(at));
  } catch (const posix::SystemError& error) {
    dos::raiseFailure(dos::ErrorCode::device_io_error, error);
  }
  if (got < length) dos::raiseFailure(dos::ErrorCode::device_io_error);
}

// Appends bytes `at` to `end` of `from` to `to` through a buffer of at most
// 1 MiB, left unfilled: each read overwrites what it uses.
void copyThroughBuffer(int from, int to, off_t at, off_t end) {
  if (at >= end) return;
  const auto room = static_cast<std::size_t>(std::min<off_t>(off_t{1} << 20, end - at));
  const auto buffer = std::make_unique_for_overwrite<char[]>(room);
  while (at < end) {
    const auto length =
        static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(room), end - at));
    readAt(from, buffer.get(), length, at);
    dos::writeAll(to, std::string_view(buffer.get(), length));
    at += static_cast<off_t>(length);
  }
}

// Copies the first `length` bytes of `from` into the empty file `to`: as a
// clone where the file system can share blocks between files, else inside the
// kernel, else through a buffer. `to` is left positioned at `length`.
void copyStart(int from, int to, off_t length) {
  off_t at = 0;
  if (posix::cloneFile(from, to)) {
    if (!posix::truncateFile(to, length) ||
        posix::systemCalls().lseek(to, length, SEEK_SET) != length) {
      dos::raiseWriteFailure(posix::SystemError("ftruncate", errno));
    }
    return;
  }
  while (at < length) {
    const ssize_t got = posix::copyRange(from, at, to, static_cast<std::size_t>(length - at));
    if (got > 0) continue;
    if (got == 0) dos::raiseFailure(dos::ErrorCode::device_io_error);  // shorter than it was
    // Not between these two files here: the buffer takes over where it stopped.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      break;
    }
    dos::raiseWriteFailure(posix::SystemError("copy_file_range", errno));
  }
  copyThroughBuffer(from, to, at, length);
}

}  // namespace

bool replaceCommentOnly(const dos::HostName& host, std::string_view old_comment,
                        std::uint64_t member_count, std::string_view new_comment) {
  if (new_comment.size() > 0xFFFF) dos::raiseFailure(dos::ErrorCode::illegal_function_call);
  const posix::FileDescriptor file = dos::openExisting(host, O_RDONLY);
  const int fd = file.get();
  struct stat st {};
  if (!posix::statOf(fd, st)) dos::raiseHostFailure("fstat");

  const std::size_t tail_bytes = kRecordBytes + old_comment.size();
  if (static_cast<std::uint64_t>(st.st_size) < tail_bytes) return false;
  const off_t record_at = st.st_size - static_cast<off_t>(tail_bytes);
  std::string tail(tail_bytes, '\0');
  readAt(fd, tail.data(), tail.size(), record_at);
  if (!isRecordAsRead(tail, static_cast<std::uint64_t>(record_at), old_comment, member_count)) {
    return false;
  }

  dos::ReplacingFile copy(host);
  copyStart(fd, copy.descriptor(), record_at + static_cast<off_t>(kCommentLengthAt));
  std::string end;
  end += static_cast<char>(new_comment.size() & 0xFF);
  end += static_cast<char>(new_comment.size() >> 8);
  end += new_comment;
  copy.write(end);
  copy.commit();
  return true;
}

}  // namespace rotela::archive
