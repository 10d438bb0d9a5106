/*
 * Turns failed host calls into DOS error codes and throws them as Failure. The raiseHostFailure
 * forms feed one another: the ones given a call name pack errno into a SystemError, the next maps
 * it with errorFromErrno, and raiseFailure reports the cause before throwing. The forms that read
 * errno must therefore come straight after the failed call, before anything else can change it.
 */
#include "dos/dos_error.h"

#include <cerrno>
#include <string>

namespace rotela::dos {

// Handing out data() as a C string works only because errorMessage returns whole string literals,
// which end in a null; keep it so.
const char* Failure::what() const noexcept { return errorMessage(code_).data(); }

void raiseFailure(ErrorCode code) { throw Failure(code); }

void raiseFailure(ErrorCode code, const posix::SystemError& cause) {
  posix::showFailure(
      cause, std::to_string(static_cast<int>(code)) + " " + std::string(errorMessage(code)));
  throw Failure(code, cause);
}

void raiseHostFailure(const posix::SystemError& cause, ErrorCode missing) {
  raiseFailure(errorFromErrno(cause.errorNumber(), missing), cause);
}

void raiseHostFailure(const char* call, ErrorCode missing) {
  raiseHostFailure(posix::SystemError(call, errno), missing);
}

void raiseHostFailure(const char* call, int folder, std::string_view path, ErrorCode missing) {
  // Copied first, since building the path could overwrite errno.
  const int error_number = errno;
  raiseHostFailure(posix::SystemError(call, error_number, posix::pathAt(folder, path)), missing);
}

std::string_view errorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::illegal_function_call: return "Illegal function call";
    case ErrorCode::overflow: return "Overflow";
    case ErrorCode::out_of_memory: return "Out of memory";
    case ErrorCode::out_of_string_space: return "Out of string space";
    case ErrorCode::bad_file_name_or_number: return "Bad file name or number";
    case ErrorCode::file_not_found: return "File not found";
    case ErrorCode::file_already_open: return "File already open";
    case ErrorCode::device_io_error: return "Device I/O error";
    case ErrorCode::disk_full: return "Disk full";
    case ErrorCode::input_past_end: return "Input past end of file";
    case ErrorCode::bad_file_name: return "Bad file name";
    case ErrorCode::too_many_files: return "Too many files";
    case ErrorCode::device_unavailable: return "Device unavailable";
    case ErrorCode::permission_denied: return "Permission denied";
    case ErrorCode::disk_not_ready: return "Disk not ready";
    case ErrorCode::disk_media_error: return "Disk-media error";
    case ErrorCode::path_file_access_error: return "Path/File access error";
    case ErrorCode::path_not_found: return "Path not found";
  }
  // Reached by a number cast to ErrorCode that has no name in the enum.
  return "Unprintable error";
}

// ENOENT gives 53 by default and 76 when the caller passes path_not_found; ENOTDIR gives 76
// whatever `missing` is. Values not listed, such as EIO, become device_io_error.
ErrorCode errorFromErrno(int error_number, ErrorCode missing) {
  switch (error_number) {
    case ENOENT: return missing;
    case ENOTDIR: return ErrorCode::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR: return ErrorCode::path_file_access_error;
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return ErrorCode::permission_denied;
    case EMFILE:
    case ENFILE: return ErrorCode::too_many_files;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorCode::disk_full;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL:
    case ELOOP: return ErrorCode::bad_file_name;
    case ENOMEM: return ErrorCode::out_of_memory;
    case ENXIO:
    case ENODEV: return ErrorCode::device_unavailable;
    default: return ErrorCode::device_io_error;
  }
}

}  // namespace rotela::dos
