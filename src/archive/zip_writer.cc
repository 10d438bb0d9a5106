#include "archive/zip_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "archive/archive_error.h"
#include "archive/zip_fields.h"
#include "dos/dos_error.h"
#include "posix/io.h"
#include "posix/system_error.h"

namespace rotela::archive {
namespace {

constexpr int kMemoryLevel = 8;  // zlib's default
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFF;
constexpr std::uint64_t kLocalNameAt = 30;  // a local header's name, after its fixed part

zip_fileinfo fileInfoAt(std::time_t when) {
  zip_fileinfo info{};
  std::tm parts{};
  if (localtime_r(&when, &parts)) {
    info.tmz_date.tm_sec = static_cast<uInt>(parts.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(parts.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(parts.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(parts.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(parts.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(parts.tm_year + 1900);
  }
  return info;
}

}  // namespace

ZipWriter::ZipWriter(int fd, Text shown_name)
    : fd_(fd), shown_name_(std::move(shown_name)), stream_(fd, 0, true) {
  zlib_filefunc64_def functions = stream_.functions();
  zip_ = zipOpen2_64(stream_.name(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip_) failed("make it");
}

ZipWriter::~ZipWriter() {
  if (zip_) zipClose(zip_, nullptr);
}

void ZipWriter::failed(const Text& what) {
  const auto failure = stream_.failure();
  giveUp("Cannot write " + shown_name_ + ": " +
         (failure ? Text(errorMessage(*failure)) : "cannot " + what));
}

void ZipWriter::putAt(std::uint64_t at, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = posix::retryOnInterrupt([&] {
      return pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    });
    if (put <= 0) raiseFailure(put < 0 ? errorFromErrno(errno) : ErrorCode::disk_full);
    done += static_cast<std::size_t>(put);
  }
}

void ZipWriter::putNulNames(std::uint64_t at) {
  std::size_t next = 0;
  for (std::uint64_t member = 0; next < nul_names_.size(); ++member) {
    std::string fixed(kDirectoryEntryBytes, '\0');
    std::size_t got = 0;
    try {
      got = posix::readAt(fd_, fixed.data(), fixed.size(), at);
    } catch (const posix::SystemError& error) {
      raiseFailure(errorFromErrno(error.errorNumber()));
    }
    const std::optional<DirectoryEntry> entry = directoryEntryStart(fixed);
    if (got < fixed.size() || !entry) failed("end it");
    if (member == nul_names_[next].first)
      putAt(at + kDirectoryEntryBytes, nul_names_[next++].second);
    at += kDirectoryEntryBytes + entry->name_bytes + entry->extra_bytes + entry->comment_bytes;
  }
}

void ZipWriter::addDeflated(const std::string& name, std::string_view bytes, std::time_t when) {
  const zip_fileinfo info = fileInfoAt(when);
  const int zip64 = bytes.size() >= kZip64Threshold ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 9, 0, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 0, 0, zip64) != ZIP_OK) {
    failed("add " + name);
  }
  while (!bytes.empty()) {
    const auto piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (zipWriteInFileInZip(zip_, bytes.data(), piece) != ZIP_OK) failed("add " + name);
    bytes.remove_prefix(piece);
  }
  if (zipCloseFileInZip(zip_) != ZIP_OK) failed("add " + name);
}

void ZipWriter::checkCopyable(const StoredHeader& header) const {
  if (header.method != 0 && header.method != Z_DEFLATED) {
    giveUp("Cannot copy " + header.name + " into a new " + shown_name_ +
           ": it is compressed with a method other than stored or deflated");
  }
  // Such a member's password check byte is its time's, not its CRC's, while
  // the descriptor flag says so; the copy drops the flag, and with it the password.
  if ((header.flags & kEncryptedFlag) != 0 && (header.flags & kDataDescriptorFlag) != 0) {
    giveUp("Cannot copy " + header.name + " into a new " + shown_name_ +
           ": it is encrypted, and its copy could not be decrypted");
  }
}

void ZipWriter::beginRaw(const StoredHeader& header) {
  checkCopyable(header);
  // minizip writes a Zip64 field itself where one is needed.
  const std::string local = withoutExtraField(header.local_extra, kZip64Tag);
  const std::string central = withoutExtraField(header.central_extra, kZip64Tag);
  const int zip64 = header.size_bytes >= kZip64Threshold ||
                            header.compressed_bytes >= kZip64Threshold ||
                            stream_.end() >= kZip64Threshold
                        ? 1
                        : 0;
  // The copy has its sizes in its local header, so it needs no data descriptor.
  const uLong flags = header.flags & ~kDataDescriptorFlag;
  std::string name = header.name;
  const bool nul_name = name.find('\0') != std::string::npos;
  if (nul_name) std::replace(name.begin(), name.end(), '\0', '_');
  const std::uint64_t local_at = stream_.end();
  if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &header.info, local.data(),
                              static_cast<uInt>(local.size()), central.data(),
                              static_cast<uInt>(central.size()),
                              header.comment.empty() ? nullptr : header.comment.c_str(),
                              header.method, 0, 1, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY,
                              nullptr, 0, header.made_by, flags, zip64) != ZIP_OK) {
    failed("copy " + name);
  }
  if (nul_name) {
    putAt(local_at + kLocalNameAt, header.name);
    nul_names_.emplace_back(members_, header.name);
  }
  ++members_;
}

void ZipWriter::writeRaw(std::string_view bytes) {
  if (zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK) {
    failed("copy its members");
  }
}

void ZipWriter::endRaw(const StoredHeader& header) {
  if (zipCloseFileInZipRaw64(zip_, header.size_bytes, header.crc) != ZIP_OK) {
    failed("copy " + header.name);
  }
}

void ZipWriter::finish(std::string_view comment) {
  if (comment.size() > 0xFFFF) giveUp("The comment is longer than 65,535 bytes");
  // minizip takes the comment as a C string and writes it last: a placeholder
  // of its length goes in first, the real bytes (NULs and all) over it.
  const std::string placeholder(comment.size(), 'x');
  const std::uint64_t directory_at = stream_.end();
  const int closed = zipClose(zip_, comment.empty() ? nullptr : placeholder.c_str());
  zip_ = nullptr;
  if (closed != ZIP_OK || stream_.failure()) failed("end it");
  putNulNames(directory_at);
  if (!comment.empty()) putAt(stream_.end() - comment.size(), comment);
}

}  // namespace rotela::archive
