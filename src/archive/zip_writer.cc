/*
 * Builds an archive by letting minizip write it and then patching, through the same descriptor,
 * what minizip cannot express: some method numbers, names with NULs and the archive comment. A raw
 * copy runs through beginRaw, writeRaw and endRaw, in that order. Local headers are patched during
 * the copy, but the directory exists only once minizip has closed the archive, so `put_back_`
 * carries those changes to `finish`. Errors leave as exceptions, with the stream's own failure
 * preferred in the message.
 */
#include "archive/zip_writer.h"


#include <algorithm>
#include <cerrno>

#include "archive/archive_error.h"
#include "archive/member_data.h"
#include "archive/zip_fields.h"
#include "dos/dos_error.h"
#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::archive {
namespace {

constexpr int kMemoryLevel = 8;  // zlib's default
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
// A 32-bit field holding this very value means that the real one is in the Zip64 field, so the
// tests use >=, not >.
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFF;
constexpr std::string_view kLocalSignature("PK\x03\x04", 4);
constexpr std::string_view kCentralSignature("PK\x01\x02", 4);
constexpr std::uint64_t kLocalMethodAt = 8;
constexpr std::uint64_t kCentralMethodAt = 10;
constexpr std::uint64_t kCentralEntryBytes = 46;
constexpr std::uint64_t kLocalNameAt = 30;

// The methods minizip writes a member in; others are copied as stored.
bool writtenByMinizip(int method) { return method == 0 || method == Z_DEFLATED; }

// Reads `size` bytes of what was written at `at`; false when they cannot be read.
bool readBack(int fd, char* bytes, std::size_t size, std::uint64_t at) {
  try {
    return posix::readAt(fd, bytes, size, at) == size;
  } catch (const posix::SystemError&) {
    return false;
  }
}

zip_fileinfo fileInfoAt(std::time_t when) {
  zip_fileinfo info{};
  std::tm parts{};
  if (localtime_r(&when, &parts)) {
    info.tmz_date.tm_sec = static_cast<uInt>(parts.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(parts.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(parts.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(parts.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(parts.tm_mon);
    // `tm_year` counts from 1900 while minizip takes the full year; both count months from 0. If
    // the time cannot be converted, all fields stay 0.
    info.tmz_date.tm_year = static_cast<uInt>(parts.tm_year + 1900);
  }
  return info;
}

}  // namespace

ZipWriter::ZipWriter(int fd, dos::Text shown_name)
    : fd_(fd), shown_name_(std::move(shown_name)), stream_(fd, 0, true) {
  zlib_filefunc64_def functions = stream_.functions();
  zip_ = zipOpen2_64(stream_.name(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip_) failed("make it");
}

ZipWriter::~ZipWriter() {
  // `zip_` is still set only when `finish` did not get as far as closing. Closing frees minizip's
  // state but also writes, so the descriptor must still be open here.
  if (zip_) zipClose(zip_, nullptr);
}

void ZipWriter::failed(const dos::Text& what) {
  const auto failure = stream_.failure();
  giveUp("Cannot write " + shown_name_ + ": " +
         (failure ? dos::Text(dos::errorMessage(*failure)) : "cannot " + what));
}

void ZipWriter::addDeflated(const std::string& name, std::string_view bytes, std::time_t when) {
  const zip_fileinfo info = fileInfoAt(when);
  // This has to be settled before any data is written, since the local header goes first and needs
  // room for the 64-bit sizes.
  const int zip64 = bytes.size() >= kZip64Threshold ? 1 : 0;
  if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 9, 0, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 0, 0, zip64) != ZIP_OK) {
    failed("add " + name);
  }
  while (!bytes.empty()) {
    // minizip takes the length as an unsigned int, so a longer text goes in pieces of at most 1
    // MiB: 2.5 MiB makes pieces of 1, 1 and 0.5.
    const auto piece = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (zipWriteInFileInZip(zip_, bytes.data(), piece) != ZIP_OK) failed("add " + name);
    bytes.remove_prefix(piece);
  }
  if (zipCloseFileInZip(zip_) != ZIP_OK) failed("add " + name);
}

void ZipWriter::checkCopyable(const StoredHeader& header) const {
  // The range is tested before the cast, which would otherwise turn 65,544 into 8, a valid method.
  if (header.method < 0 || header.method > 0xFFFF ||
      !decodesMethod(static_cast<std::uint16_t>(header.method))) {
    giveUp("Cannot copy " + header.name + " into a new " + shown_name_ +
           ": it is compressed with a method other than " + dos::Text(kMethodsExtracted));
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
  // The last test is for a member of whatever size whose local header starts too far into the
  // archive for a 32-bit offset.
  const int zip64 = header.size_bytes >= kZip64Threshold ||
                            header.compressed_bytes >= kZip64Threshold ||
                            stream_.end() >= kZip64Threshold
                        ? 1
                        : 0;
  // The copy has its sizes in its local header, so it needs no data descriptor.
  // Flag bits 1 and 2 (Implode's dictionary and trees) stay as they were.
  const uLong flags = header.flags & ~kDataDescriptorFlag;
  // Method 6, for example, is given as 0. The data is unaffected, as the member is opened raw and
  // its bytes are passed on as they are.
  const int method = writtenByMinizip(header.method) ? header.method : 0;
  std::string name = header.name;
  // A C string would end at the NUL. The "_" keeps the length, so the real name later fits exactly
  // over this one.
  std::replace(name.begin(), name.end(), '\0', '_');
  // Taken before the member is opened, because opening it writes the local header here and moves
  // the end.
  header_at_ = stream_.end();
  if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &header.info, local.data(),
                              static_cast<uInt>(local.size()), central.data(),
                              static_cast<uInt>(central.size()),
                              header.comment.empty() ? nullptr : header.comment.c_str(),
                              method, 0, 1, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY,
                              nullptr, 0, header.made_by, flags, zip64) != ZIP_OK) {
    failed("copy " + name);
  }
  // Only the local header is on disk by now; the directory's copy of the name waits for `finish`.
  if (name != header.name) putAt(header_at_ + kLocalNameAt, header.name);
}

void ZipWriter::writeRaw(std::string_view bytes) {
  if (zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK) {
    failed("copy its members");
  }
}

void ZipWriter::endRaw(const StoredHeader& header) {
  // In a raw copy minizip never sees the unpacked data, so its size and CRC must come from the
  // source's header.
  if (zipCloseFileInZipRaw64(zip_, header.size_bytes, header.crc) != ZIP_OK) {
    failed("copy " + header.name);
  }
  PutBack back{members_, std::nullopt, {}};
  if (!writtenByMinizip(header.method)) {
    back.method = static_cast<std::uint16_t>(header.method);
    putMethodBack(header_at_ + kLocalMethodAt, kLocalMethodAt, kLocalSignature, *back.method);
  }
  if (header.name.find('\0') != std::string::npos) back.name = header.name;
  // Appending as members end keeps the list in ascending order, which the single forward walk in
  // `finish` relies on.
  if (back.method || !back.name.empty()) put_back_.push_back(std::move(back));
  ++members_;
}

void ZipWriter::putMethodBack(std::uint64_t at, std::uint64_t to_method,
                              std::string_view signature, std::uint16_t method) {
  char bytes[2] = {};
  std::string seen(signature.size(), '\0');
  // Both checks guard against a wrong offset, which would overwrite other data. With a local
  // header at 1,000, `at` is 1,008: the signature must be at 1,000 and the two bytes at 1,008 must
  // be 0.
  if (!readBack(fd_, seen.data(), seen.size(), at - to_method) || seen != signature ||
      !readBack(fd_, bytes, 2, at) || bytes[0] != 0 || bytes[1] != 0) {
    failed("copy its members");
  }
  bytes[0] = static_cast<char>(method & 0xFF);
  bytes[1] = static_cast<char>(method >> 8);
  if (posix::retryOnInterrupt([&] { return posix::systemCalls().pwrite(fd_, bytes, 2, static_cast<off_t>(at)); }) != 2) {
    dos::raiseFailure(dos::errorFromErrno(errno));
  }
}

void ZipWriter::finish(std::string_view comment) {
  // The end record has 16 bits for the length. Refusing here comes before anything of the
  // directory is written.
  if (comment.size() > 0xFFFF) giveUp("The comment is longer than 65,535 bytes");
  // minizip takes the comment as a C string and writes it last: a placeholder
  // of its length goes in first, the real bytes (NULs and all) over it.
  const std::string placeholder(comment.size(), 'x');
  // The directory follows the last member, so it starts where the archive ends just before
  // closing.
  const std::uint64_t directory_at = stream_.end();
  const int closed = zipClose(zip_, comment.empty() ? nullptr : placeholder.c_str());
  // Cleared before the result is looked at, since `failed` throws and the destructor would close
  // the archive a second time.
  zip_ = nullptr;
  if (closed != ZIP_OK || stream_.failure()) failed("end it");
  // The directory's entries of the members copied as stored get their method back.
  std::uint64_t entry_at = directory_at;
  std::uint64_t member = 0;
  for (const PutBack& back : put_back_) {
    // `member` and `entry_at` carry over from one change to the next. With changes for members 1
    // and 3, the first pass reads entries 0 and 1 and the second reads 2 and 3; entries after the
    // last change are not read.
    for (; member <= back.member; ++member) {
      char entry[kCentralEntryBytes];
      if (!readBack(fd_, entry, sizeof entry, entry_at)) failed("end it");
      const std::string_view fields(entry, sizeof entry);
      if (member == back.member && back.method) {
        putMethodBack(entry_at + kCentralMethodAt, kCentralMethodAt, kCentralSignature,
                      *back.method);
      }
      if (member == back.member && !back.name.empty()) {
        putAt(entry_at + kCentralEntryBytes, back.name);
      }
      // An entry is its fixed part plus the name, extra and comment lengths at 28, 30 and 32: a
      // name of 5 bytes and nothing else makes 51.
      entry_at += kCentralEntryBytes + littleEndian(fields, 28, 2) + littleEndian(fields, 30, 2) +
            littleEndian(fields, 32, 2);
    }
  }
  // The comment is the last thing in the file, so its start is found by counting back from the
  // end.
  if (!comment.empty()) putAt(stream_.end() - comment.size(), comment);
}

// Writes past `stream_`, whose position and end stay as they were; it therefore suits only bytes
// that are already in the archive. Short writes are continued from where they stopped.
void ZipWriter::putAt(std::uint64_t at, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = posix::retryOnInterrupt([&] {
      return posix::systemCalls().pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    });
    if (put <= 0)
      dos::raiseFailure(put < 0 ? dos::errorFromErrno(errno) : dos::ErrorCode::disk_full);
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace rotela::archive
