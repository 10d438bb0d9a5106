/*
 * Copies a byte range between two open files as cheaply as the host allows. copyRange first tries
 * a reflink clone; failing that, it walks the source's data extents and hands them to copyData,
 * which moves them in chunks and reports to an optional CopyProgress. Failed writes become an
 * ImageError through copyFault. The outcome of the clone attempt stays in one variable shared by
 * the whole process, which the next copyRange overwrites.
 */
#include "image/image_copy.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include "image/image_error.h"
#include "posix/system_calls.h"

namespace rotela::image {
namespace {

constexpr std::int64_t kQuietCopyNs = 700'000'000;
constexpr std::size_t kChunkBytes = 1 << 20;

// Set at the start of copyRange, before any data is copied, so it holds even when the copy then
// raises.
bool last_was_clone = false;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Being out of space, over quota or over the file size limit gets advice the user can act on;
// other errors show the system's own text.
[[noreturn]] void copyFault(const std::string& label, int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
    throw ImageError(
        std::string(error == EFBIG ? "the file is too large for its disk" : "the disk is full") +
        ": no room for " + label + "; free some space and run again");
  }
  throw ImageError("cannot write " + label + ": " + std::strerror(error));
}

// Clones the range where the host shares blocks between files; false where
// it cannot (another file system, no reflinks, unaligned range).
bool cloneRange(int from, std::uint64_t from_offset, std::uint64_t length, int to,
                std::uint64_t to_offset) {
#if defined(__linux__) && defined(FICLONE)
  // A whole file can be cloned without naming a range, so its length need not be a multiple of the
  // block size. The size must match `length` exactly, or more than was asked for would arrive.
  if (from_offset == 0 && to_offset == 0) {
    off_t end = lseek(from, 0, SEEK_END);
    if (end >= 0 && static_cast<std::uint64_t>(end) == length) {
      return ioctl(to, FICLONE, from) == 0;
    }
  }
  file_clone_range range{};
  range.src_fd = from;
  range.src_offset = from_offset;
  range.src_length = length;
  range.dest_offset = to_offset;
  if (ioctl(to, FICLONERANGE, &range) == 0) return true;
#else
  (void)from, (void)from_offset, (void)length, (void)to, (void)to_offset;
#endif
  return false;
}

// Copies [offset, offset + length) of `from` to the same place shifted by
// `shift`, in the kernel where it can.
void copyData(int from, std::uint64_t offset, std::uint64_t length, int to, std::int64_t shift,
              const std::string& label, std::uint64_t& done, std::uint64_t total,
              CopyProgress* progress) {
  std::vector<char> buffer;
  while (length > 0) {
    const std::size_t chunk = length < kChunkBytes ? length : kChunkBytes;
    // copy_file_range advances the offsets it is given and leaves the descriptors' own positions
    // alone. Fresh copies each round keep `offset` unchanged after a failure. A negative `shift`
    // works too: from 32256 to 0 it is -32256, and offset 40000 is written at 7744.
    off_t in = static_cast<off_t>(offset);
    off_t out = static_cast<off_t>(offset + shift);
    ssize_t moved = -1;
#if defined(__linux__)
    moved = copy_file_range(from, &in, to, &out, chunk, 0);
#endif
    // A full disk or an I/O error would meet a plain copy as well, so it is reported at once.
    // Other errors, such as files the kernel cannot copy between, send this chunk through the
    // buffer.
    if (moved < 0 && errno != EINTR) {
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO) {
        copyFault(label, errno);
      }
      if (buffer.empty()) buffer.resize(kChunkBytes);
      moved = pread(from, buffer.data(), chunk, static_cast<off_t>(offset));
      if (moved < 0) copyFault(label, errno);
      // pwrite may take less than it was given, so the loop goes on from `written` until the chunk
      // is out.
      for (ssize_t written = 0; written < moved;) {
        const ssize_t put = pwrite(to, buffer.data() + written, moved - written,
                                   static_cast<off_t>(offset + shift + written));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) copyFault(label, errno);
        written += put;
      }
    }
    // Still negative here means that the kernel copy was interrupted; nothing has advanced, so the
    // same chunk is tried again.
    if (moved < 0) continue;
    // Zero bytes means that the source ended before the range did. Without this the loop would
    // never finish, as `length` would stop shrinking.
    if (moved == 0) throw ImageError("cannot read the image while copying it to " + label);
    offset += moved;
    length -= moved;
    done += moved;
    if (progress) progress->update(done, total);
  }
}

}  // namespace

// An `fd_` of -1 marks output that is no terminal and silences update() for good.
CopyProgress::CopyProgress(std::string what, int fd)
    : what_(std::move(what)), fd_(isatty(fd) ? fd : -1), start_ns_(nowNs()) {}

CopyProgress::~CopyProgress() {
  // Still -1 when nothing was drawn, so there is no line to wipe.
  if (shown_percent_ < 0) return;
  // The text around `what_` takes at most 14 columns ("rotela: ", ": " and "100%"), so 16 blanks
  // cover it.
  const std::string clear = "\r" + std::string(what_.size() + 16, ' ') + "\r";
  if (::write(fd_, clear.data(), clear.size()) < 0) {
    // Only a courtesy to the terminal.
  }
}

void CopyProgress::update(std::uint64_t done_bytes, std::uint64_t total_bytes) {
  if (fd_ < 0 || total_bytes == 0 || nowNs() - start_ns_ < kQuietCopyNs) return;
  const int percent = static_cast<int>(done_bytes * 100 / total_bytes);
  // Redraws when the whole percentage changes, not after each chunk.
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  const std::string line = "\rrotela: " + what_ + ": " + std::to_string(percent) + "%";
  if (::write(fd_, line.data(), line.size()) < 0) {
    // Only a courtesy to the terminal.
  }
}

void copyRange(int from, std::uint64_t from_offset, std::uint64_t length, int to,
               std::uint64_t to_offset, const std::string& label, CopyProgress* progress) {
  last_was_clone = cloneRange(from, from_offset, length, to, to_offset);
  if (last_was_clone) return;
  // Only the data is copied; the holes between stay holes, and the size is set at the end.
  const std::uint64_t end = from_offset + length;
  const std::int64_t shift =
      static_cast<std::int64_t>(to_offset) - static_cast<std::int64_t>(from_offset);
  std::uint64_t done = 0;
  for (std::uint64_t at = from_offset; at < end;) {
    // Finds the next data at or after `at`; the gap skipped to reach it is a hole.
    off_t data = posix::systemCalls().lseek(from, static_cast<off_t>(at), SEEK_DATA);
    // ENXIO: nothing but a hole from here on. Any other failure (a file system
    // that cannot tell) means the rest is copied as data, never left as zeros.
    if (data < 0 && errno != ENXIO) data = static_cast<off_t>(at);
    if (data < 0 || static_cast<std::uint64_t>(data) >= end) break;
    off_t hole = posix::systemCalls().lseek(from, data, SEEK_HOLE);
    // Without a usable answer, the rest of the range counts as data; a hole that starts past the
    // range is cut to its end.
    if (hole < 0 || static_cast<std::uint64_t>(hole) > end) hole = static_cast<off_t>(end);
    // Skipped holes count as done, so the percentage follows the position in the range and not the
    // bytes moved.
    done += static_cast<std::uint64_t>(data) - at;
    copyData(from, data, hole - data, to, shift, label, done, length, progress);
    at = static_cast<std::uint64_t>(hole);
  }
  const off_t size_after = lseek(to, 0, SEEK_END);
  // A hole at the end of the range writes nothing, which would leave `to` too short. The file is
  // only ever extended here, never cut.
  if (size_after >= 0 && static_cast<std::uint64_t>(size_after) < to_offset + length &&
      ftruncate(to, static_cast<off_t>(to_offset + length)) != 0) {
    copyFault(label, errno);
  }
}

bool lastCopyWasClone() { return last_was_clone; }

}  // namespace rotela::image
