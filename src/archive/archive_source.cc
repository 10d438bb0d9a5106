/*
 * Presents a host file to libzip as a source whose reads go to an inner file source and whose
 * writes go to a ReplacingFile. libzip drives it through callback, which passes each command to
 * handle and turns exceptions into libzip errors. A rewrite runs from BEGIN_WRITE through writes
 * and seeks to COMMIT_WRITE, where finishReplacement swaps the placeholder at the end for the real
 * tail, or to ROLLBACK_WRITE, which drops the new file. replaceTail must therefore be called
 * before the commit.
 */
#include "archive/archive_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "dos/host_file.h"
#include "dos/posix_file_system.h"

namespace rotela::archive {

ArchiveSource::ArchiveSource(HostName host, bool writable)
    : host_(std::move(host)), writable_(writable) {
  zip_error_init(&error_);
}

ArchiveSource::~ArchiveSource() {
  if (file_) zip_source_free(file_);
  zip_error_fini(&error_);
}

// The inner source is opened once and kept for later calls. The returned source holds a bare
// pointer to this object, which must outlive it.
zip_source_t* ArchiveSource::create(zip_error_t* error) {
  if (!file_) {
    FileDescriptor fd;
    try {
      fd = openExisting(host_, O_RDONLY);
    } catch (const Failure& failure) {
      zip_error_set(error, ZIP_ER_OPEN,
                    failure.code() == ErrorCode::path_file_access_error ? EACCES : ENOENT);
      return nullptr;
    }
    // fdopen takes over the descriptor only when it succeeds, so fd keeps it until then and closes
    // it on the early return.
    FILE* stream = fdopen(fd.get(), "rb");
    if (!stream) {
      zip_error_set(error, ZIP_ER_OPEN, errno);
      return nullptr;
    }
    (void)fd.release();
    file_ = zip_source_filep_create(stream, 0, -1, error);
    // libzip owns the stream only once the source is made; after a failure it must be closed here.
    if (!file_) fclose(stream);
  }
  if (!file_) return nullptr;
  return zip_source_function_create(&ArchiveSource::callback, this, error);
}

// Both strings should have the same length, because the placeholder is looked for tail_.size()
// bytes before the end. An empty tail leaves the end of the archive as libzip wrote it.
void ArchiveSource::replaceTail(std::string placeholder, std::string bytes) {
  placeholder_ = std::move(placeholder);
  tail_ = std::move(bytes);
}

zip_int64_t ArchiveSource::callback(void* self, void* data, zip_uint64_t length,
                                    zip_source_cmd_t command) {
  auto* source = static_cast<ArchiveSource*>(self);
  // Nothing may unwind through libzip's C frames.
  try {
    return source->handle(data, length, command);
  } catch (const Failure& failure) {
    return source->failWrite(failure.code());
  } catch (const std::bad_alloc&) {
    zip_error_set(&source->error_, ZIP_ER_MEMORY, 0);
  } catch (...) {
    zip_error_set(&source->error_, ZIP_ER_INTERNAL, 0);
  }
  return -1;
}

// libzip asks this source for its error, not the inner one, so a failure's codes are copied into
// error_.
zip_int64_t ArchiveSource::fromFile(zip_int64_t result) {
  if (result >= 0) return result;
  const zip_error_t* error = zip_source_error(file_);
  zip_error_set(&error_, zip_error_code_zip(error), zip_error_code_system(error));
  return -1;
}

// Keeps the DOS error code in write_failure_, since libzip's error says only that a write failed.
zip_int64_t ArchiveSource::failWrite(ErrorCode code) {
  write_failure_ = code;
  zip_error_set(&error_, ZIP_ER_WRITE, 0);
  return -1;
}

// On a false return or a raised failure replacement_ stays set, for ROLLBACK_WRITE or the
// destructor to drop.
bool ArchiveSource::finishReplacement() {
  const int fd = replacement_->descriptor();
  if (!tail_.empty()) {
    const off_t end = lseek(fd, 0, SEEK_END);
    // With a 1000-byte archive and a 24-byte tail this is 976. An archive shorter than the tail
    // gives a negative offset, refused below.
    const off_t at = end - static_cast<off_t>(tail_.size());
    std::string found(placeholder_.size(), '\0');
    if (end < 0 || at < 0 ||
        pread(fd, found.data(), found.size(), at) != static_cast<ssize_t>(found.size())) {
      raiseFailure(ErrorCode::device_io_error);
    }
    if (found != placeholder_) {
      // libzip no longer ends the archive with its comment: write nothing.
      zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
      return false;
    }
    // pread does not move the file offset, which still stands at the end; without this seek the
    // tail would be appended after the placeholder.
    if (lseek(fd, at, SEEK_SET) < 0) raiseFailure(errorFromErrno(errno));
    writeAll(fd, tail_);
  }
  // Comes after the tail is written, so that the archive put in place does not still carry the
  // placeholder.
  replacement_->commit();
  replacement_.reset();
  return true;
}

// The first switch serves commands open to every source; the others fall out of it to the check of
// writable_ and the write commands.
zip_int64_t ArchiveSource::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN: return fromFile(zip_source_open(file_));
    case ZIP_SOURCE_READ: return fromFile(zip_source_read(file_, data, length));
    case ZIP_SOURCE_CLOSE: return fromFile(zip_source_close(file_));
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
      if (!st || fromFile(zip_source_stat(file_, st)) < 0) return -1;
      // libzip expects the size of the filled structure here, not 0.
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
      if (!args) return -1;
      return fromFile(zip_source_seek(file_, args->offset, args->whence));
    }
    case ZIP_SOURCE_TELL: return fromFile(zip_source_tell(file_));
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
    // The inner source stays open for another create(); the destructor frees it.
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_ACCEPT_EMPTY: return 0;  // an empty file is no archive
    case ZIP_SOURCE_SUPPORTS: {
      zip_int64_t supported =
          ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
      // Without this flag libzip treats the archive as read-only.
      if (writable_) supported |= ZIP_SOURCE_SUPPORTS_WRITABLE;
      return supported;
    }
    default: break;
  }
  if (!writable_) {
    zip_error_set(&error_, ZIP_ER_RDONLY, 0);
    return -1;
  }
  switch (command) {
    case ZIP_SOURCE_BEGIN_WRITE:
      // Forgets the failure of an earlier attempt, so that write_failure_ speaks of this one.
      write_failure_.reset();
      replacement_ = std::make_unique<ReplacingFile>(host_);
      return 0;
    case ZIP_SOURCE_WRITE:
      writeAll(replacement_->descriptor(),
               std::string_view(static_cast<const char*>(data), length));
      // writeAll reports trouble by raising a Failure, so reaching this line means the full length
      // was written.
      return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
      if (!args) return -1;
      if (lseek(replacement_->descriptor(), args->offset, args->whence) < 0) {
        return failWrite(errorFromErrno(errno));
      }
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      // A seek of 0 from the current place moves nothing and gives the offset.
      const off_t at = lseek(replacement_->descriptor(), 0, SEEK_CUR);
      return at < 0 ? failWrite(errorFromErrno(errno)) : at;
    }
    case ZIP_SOURCE_COMMIT_WRITE: return finishReplacement() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE: replacement_.reset(); return 0;
    case ZIP_SOURCE_REMOVE:
      // libzip deletes an archive that is left without members; ours never is.
      zip_error_set(&error_, ZIP_ER_REMOVE, 0);
      return -1;
    default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace rotela::archive
