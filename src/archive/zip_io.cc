/*
 * Serves minizip's reads, writes and seeks on one descriptor with positioned system calls, so the
 * position lives in the stream and not in the descriptor. The static callbacks get the stream back
 * from the opaque pointer and share its `at_`. Reads are answered from a window of the file that
 * `buffer_at_` and `buffered_` describe; writes go straight out and move `end_`. The first error
 * is kept, for the error callback and for `failure()`.
 */
#include "archive/zip_io.h"


#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::archive {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

ZipStream& self(voidpf opaque) { return *static_cast<ZipStream*>(opaque); }

}  // namespace

ZipStream::ZipStream(int fd, std::uint64_t size_bytes, bool writing)
    : fd_(fd), writing_(writing), end_(writing ? 0 : size_bytes) {}

zlib_filefunc64_def ZipStream::functions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = &ZipStream::open;
  functions.zread_file = &ZipStream::read;
  functions.zwrite_file = &ZipStream::write;
  functions.ztell64_file = &ZipStream::tell;
  functions.zseek64_file = &ZipStream::seek;
  functions.zclose_file = &ZipStream::close;
  functions.zerror_file = &ZipStream::error;
  functions.opaque = this;
  return functions;
}

voidpf ZipStream::open(voidpf opaque, const void* name, int) {
  return name == opaque ? opaque : nullptr;
}

uLong ZipStream::read(voidpf opaque, voidpf, void* buffer, uLong size) {
  ZipStream& stream = self(opaque);
  // minizip reads a directory entry a field (1, 2 or 4 bytes) at a time: those
  // come straight from the buffer.
  const std::uint64_t from = stream.at_ - stream.buffer_at_;
  // `from` wraps to a huge number when the position lies before the buffer, which the first test
  // rules out. The buffer is filled without regard to `end_`, hence the last test.
  if (stream.at_ >= stream.buffer_at_ && size <= 8 && from + size <= stream.buffered_ &&
      size <= stream.end_ - stream.at_) {
    auto* out = static_cast<char*>(buffer);
    const char* in = stream.buffer_.data() + from;
    for (uLong i = 0; i < size; ++i) out[i] = in[i];
    stream.at_ += size;
    return size;
  }
  return static_cast<uLong>(stream.readSome(static_cast<char*>(buffer), size));
}

uLong ZipStream::write(voidpf opaque, voidpf, const void* buffer, uLong size) {
  return static_cast<uLong>(self(opaque).writeSome(static_cast<const char*>(buffer), size));
}

ZPOS64_T ZipStream::tell(voidpf opaque, voidpf) { return self(opaque).at_; }

long ZipStream::seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  ZipStream& stream = self(opaque);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = stream.at_;
  if (origin == ZLIB_FILEFUNC_SEEK_END) base = stream.end_;
  // minizip moves back with a negative offset cast to ZPOS64_T: the sum wraps.
  stream.at_ = base + offset;
  // Only the position changes, so there is nothing here that can fail; the next read or write uses
  // it.
  return 0;
}

int ZipStream::close(voidpf, voidpf) { return 0; }

int ZipStream::error(voidpf opaque, voidpf) { return self(opaque).failure_ ? 1 : 0; }

void ZipStream::fail(int error_number) {
  if (!failure_)
    failure_ =
        error_number == 0 ? dos::ErrorCode::device_io_error : dos::errorFromErrno(error_number);
}

// Each turn either copies from the buffer, refills it, or reads straight into `out`. For 100,000
// bytes with nothing buffered, the first read goes straight to `out`; if it brings 65,536, the
// other 34,464 are below the buffer's size and go through it.
std::size_t ZipStream::readSome(char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size && at_ < end_) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, end_ - at_));
    if (at_ >= buffer_at_ && at_ < buffer_at_ + buffered_) {
      const auto from = static_cast<std::size_t>(at_ - buffer_at_);
      const std::size_t length = std::min(wanted, buffered_ - from);
      std::memcpy(out + done, buffer_.data() + from, length);
      done += length;
      at_ += length;
      continue;
    }
    char* into = out + done;
    std::size_t room = wanted;
    const bool through_buffer = wanted < kBufferBytes;
    if (through_buffer) {
      buffer_.resize(kBufferBytes);
      into = buffer_.data();
      room = kBufferBytes;
      // The old count must go before the read: should the read fail, it would claim bytes at the
      // new `buffer_at_` that were never read.
      buffered_ = 0;
      buffer_at_ = at_;
    }
    const ssize_t got =
        posix::retryOnInterrupt([&] { return posix::systemCalls().pread(fd_, into, room, static_cast<off_t>(at_)); });
    if (got <= 0) {
      if (got < 0) fail(errno);
      break;  // the file ended sooner than it did when it was opened
    }
    // A refill adds nothing to `done`; the next turn copies from the buffer.
    if (through_buffer) {
      buffered_ = static_cast<std::size_t>(got);
    } else {
      done += static_cast<std::size_t>(got);
      at_ += static_cast<std::uint64_t>(got);
    }
  }
  return done;
}

std::size_t ZipStream::writeSome(const char* bytes, std::size_t size) {
  if (!writing_ || failure_) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = posix::retryOnInterrupt(
        [&] { return posix::systemCalls().pwrite(fd_, bytes + done, size - done, static_cast<off_t>(at_)); });
    if (put <= 0) {
      // A write that puts nothing counts as a full disk; going on would loop for ever.
      fail(put < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(put);
    at_ += static_cast<std::uint64_t>(put);
  }
  // minizip seeks back to fill in a member's header, so a write can finish well before the end,
  // which must not shrink.
  end_ = std::max(end_, at_);
  return done;
}

}  // namespace rotela::archive
