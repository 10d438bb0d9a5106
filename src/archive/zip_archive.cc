#include "archive/zip_archive.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "archive/archive_error.h"
#include "archive/comment_only_copy.h"
#include "archive/end_record.h"
#include "archive/member_data.h"
#include "archive/member_name.h"
#include "archive/zip_fields.h"
#include "archive/zip_writer.h"
#include "dos/host_file.h"
#include "dos/replacing_file.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/local_time.h"

namespace rotela::archive {
namespace {

constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kWinZipAesTag = 0x9901;
constexpr std::uint16_t kWinZipAesMethod = 99;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::string_view kLocalHeaderSignature("PK\x03\x04", 4);

unzFile handle(void* unzip) { return static_cast<unzFile>(unzip); }

// minizip opens a member's data only in the methods it decodes itself.
bool readByMinizip(std::uint16_t method) { return method == 0 || method == Z_DEFLATED; }

// A DOS date and time as the local time they name, out-of-range fields
// carried over as mktime carries them (31 February is 3 March).
DosTime fromDos(std::uint32_t dos) {
  std::tm parts{};
  const std::uint32_t date = dos >> 16;
  const std::uint32_t time = dos & 0xFFFF;
  parts.tm_year = static_cast<int>((date >> 9) & 127) + 80;
  parts.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  parts.tm_mday = static_cast<int>(date & 31);
  parts.tm_hour = static_cast<int>((time >> 11) & 31);
  parts.tm_min = static_cast<int>((time >> 5) & 63);
  parts.tm_sec = static_cast<int>((time << 1) & 62);
  const std::tm local = posix::localTimeOf(parts);
  return DosTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                 local.tm_min};
}

// The message for a member whose data does not have the size that the
// archive's directory states.
dos::Text sizeLie(const dos::Text& name, const dos::Text& data, std::uint64_t stated,
                  std::string_view more_or_fewer) {
  return "Cannot extract " + name + ": " + data + " holds " + dos::Text(more_or_fewer) +
         " bytes than the " + std::to_string(stated) + " its directory states";
}

}  // namespace

dos::Text refusalToExtract(const MemberRecord& member) {
  if (member.encrypted) return "it is encrypted";
  if (!decodesMethod(member.method)) {
    return "it is compressed with " + methodName(member.method) + ", and PKUNZIP extracts only " +
           dos::Text(kMethodsExtracted) + " members";
  }
  return {};
}

ZipArchive::ZipArchive(const dos::HostName& host, dos::Text shown_name)
    : host_(host), shown_name_(std::move(shown_name)) {
  try {
    fd_ = dos::openExisting(host_, O_RDONLY);
  } catch (const dos::Failure& failure) {
    giveUp("Cannot read " + shown_name_ + ": " + dos::Text(dos::errorMessage(failure.code())));
  }
  struct stat st {};
  if (!posix::statOf(fd_.get(), st)) giveUp("Cannot read " + shown_name_ + ": it cannot be examined");
  const auto size_bytes = static_cast<std::uint64_t>(st.st_size);
  stream_ = std::make_unique<ZipStream>(fd_.get(), size_bytes, false);
  const ReadAt read = [this](std::uint64_t at, char* out, std::size_t size) {
    return stream_->readAt(at, out, size);
  };
  const std::optional<EndRecord> end = findEndRecord(size_bytes, read);
  // minizip sees the file up to the record's end: it looks for the record only
  // in the last 64 KiB, which a comment or other bytes can fill.
  if (end) stream_ = std::make_unique<ZipStream>(fd_.get(), end->at + end->fields.size(), false);
  zlib_filefunc64_def functions = stream_->functions();
  unzip_.reset(unzOpen2_64(stream_->name(), &functions));
  if (!unzip_ && readEmptyArchive(end)) return;
  if (!unzip_ || !end) {
    const auto failure = stream_->failure();
    giveUp("Cannot read " + shown_name_ + ": " +
           (failure ? dos::Text(dos::errorMessage(*failure))
                    : "it is not a ZIP archive, or it is damaged"));
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(handle(unzip_.get()), &global) != UNZ_OK) giveUp(damagedArchive());
  findDirectory(*end, global.number_entry);
  // Every entry of the directory is read once now, so that a damaged one
  // stops the tool before it writes anything.
  std::uint64_t at = directory_at_;
  std::string fixed(kDirectoryEntryBytes, '\0');
  for (std::uint64_t index = 0; index < global.number_entry; ++index) {
    if (directory_end_ - at < kDirectoryEntryBytes) giveUp(damagedArchive());
    readExactly(at, fixed);
    const std::optional<DirectoryEntry> entry = directoryEntryStart(fixed);
    if (!entry) giveUp(damagedArchive());
    positions_.push_back(at);
    at += kDirectoryEntryBytes;
    // Each entry lies wholly inside the directory, or the end record and the
    // comment would be read as its name, extra fields or comment.
    const std::uint64_t rest = entry->name_bytes + entry->extra_bytes + entry->comment_bytes;
    if (directory_end_ - at < rest) giveUp(damagedArchive());
    at += rest;
  }
  directory_whole_ = at == directory_end_;
  // A record found past where writers leave it is taken only when each
  // member's own header agrees with the directory it leads to.
  for (std::uint64_t index = 0; !end->as_written && index < memberCount(); ++index) {
    const DirectoryEntry found = entry(index);
    if (!localHeaderNames(found.header_at, found.name, read)) giveUp(damagedArchive());
  }
}

void ZipArchive::checkWhole() const {
  if (directory_whole_) return;
  giveUp("Cannot rewrite " + shown_name_ +
         ": its end record counts fewer entries than its "
         "directory holds, and a new archive would lose the others; it was left as it was");
}

void ZipArchive::findDirectory(const EndRecord& record, std::uint64_t member_count) {
  // The comment is read here: minizip does not read it after a Zip64 end.
  if (!record.comment.empty()) comment_ = record.comment;
  const std::string_view end = record.fields;
  // The directory's place, size and number of entries, from the end record or the Zip64 one.
  std::uint64_t count = littleEndian(end, 10, 2);
  std::uint64_t bytes = littleEndian(end, 12, 4);
  std::uint64_t offset = littleEndian(end, 16, 4);
  std::uint64_t record_at = record.at;
  // As minizip does, a Zip64 end record, where a locator points to one, is taken instead.
  std::string locator(20, '\0');
  if (record_at >= locator.size()) readExactly(record_at - locator.size(), locator);
  if (locator.starts_with(std::string_view("PK\x06\x07", 4))) {
    record_at = littleEndian(locator, 8, 8);
    std::string zip64(56, '\0');
    readExactly(record_at, zip64);
    if (!zip64.starts_with(std::string_view("PK\x06\x06", 4))) giveUp(damagedArchive());
    count = littleEndian(zip64, 32, 8);
    bytes = littleEndian(zip64, 40, 8);
    offset = littleEndian(zip64, 48, 8);
  }
  // The directory ends where the end record starts. Bytes ahead of the
  // archive (a self-extractor's) would shift every place: such a file is refused.
  if (count != member_count || offset > record_at || bytes != record_at - offset) {
    giveUp("Cannot read " + shown_name_ + ": it is not a ZIP archive, or it is damaged");
  }
  directory_at_ = offset;
  directory_end_ = offset + bytes;
}

void ZipArchive::readExactly(std::uint64_t at, std::string& bytes) const {
  if (stream_->readAt(at, bytes.data(), bytes.size()) != bytes.size()) {
    giveUp("Cannot read " + shown_name_ + ": " + damaged(UNZ_ERRNO));
  }
}

dos::Text ZipArchive::damagedArchive() const {
  return "Cannot read " + shown_name_ + ": " + damaged(UNZ_BADZIPFILE);
}

bool ZipArchive::readEmptyArchive(const std::optional<EndRecord>& end) {
  // minizip takes an end record at the file's very start for none: an archive
  // without members is that record alone, with its comment.
  if (!end || end->at != 0 || !end->as_written) return false;
  if (end->fields.find_first_not_of('\0', 4) < 20) return false;  // disks, counts, directory
  if (!end->comment.empty()) comment_ = end->comment;
  return true;
}

ZipArchive::~ZipArchive() = default;

void ZipArchive::UnzipCloser::operator()(void* unzip) const { unzClose(handle(unzip)); }

dos::Text ZipArchive::damaged(int code) const {
  if (const auto failure = stream_->failure()) return dos::Text(dos::errorMessage(*failure));
  switch (code) {
    case UNZ_ERRNO: return "it is cut short";
    case UNZ_CRCERROR: return "its data fails the CRC-32 check";
    case UNZ_INTERNALERROR: return "not enough memory";
    default: return "it is damaged: its directory does not match its contents";
  }
}

DirectoryEntry ZipArchive::entry(std::uint64_t index) const {
  const std::uint64_t at = positions_.at(index);
  std::string bytes(kDirectoryEntryBytes, '\0');
  readExactly(at, bytes);
  std::optional<DirectoryEntry> entry = directoryEntryStart(bytes);
  if (!entry) giveUp(damagedArchive());
  bytes.resize(entry->name_bytes + entry->extra_bytes + entry->comment_bytes);
  readExactly(at + kDirectoryEntryBytes, bytes);
  takeVariableFields(*entry, bytes);
  return std::move(*entry);
}

std::uint64_t ZipArchive::dataStart(std::uint64_t index, const DirectoryEntry& entry,
                                    std::string* local_extra) const {
  unzFile unzip = handle(unzip_.get());
  unz64_file_pos place{positions_.at(index), index};
  int result = readByMinizip(entry.method) ? unzGoToFilePos64(unzip, &place) : UNZ_BADZIPFILE;
  if (result == UNZ_OK) result = unzOpenCurrentFile2(unzip, nullptr, nullptr, 1);
  if (result == UNZ_OK) {
    const std::uint64_t at = unzGetCurrentFileZStreamPos64(unzip);
    const int extra_bytes = local_extra ? unzGetLocalExtrafield(unzip, nullptr, 0) : 0;
    if (extra_bytes > 0) {
      local_extra->resize(static_cast<std::size_t>(extra_bytes));
      if (unzGetLocalExtrafield(unzip, local_extra->data(), static_cast<unsigned>(extra_bytes)) !=
          extra_bytes) {
        local_extra->clear();
      }
    }
    unzCloseCurrentFile(unzip);
    return at;
  }
  // minizip finds no local header where a Zip64 field holds its place, nor
  // for a method it does not read: it is looked for there, and taken when it
  // names the member.
  if (!entry.header_at_in_zip64 && readByMinizip(entry.method))
    giveUp("Cannot read " + entry.name + ": " + damaged(result));
  const std::uint64_t header_at = entry.header_at;
  std::string header(kLocalHeaderBytes, '\0');
  readExactly(header_at, header);
  const std::size_t name_bytes = littleEndian(header, 26, 2);
  const std::size_t extra_bytes = littleEndian(header, 28, 2);
  if (!header.starts_with(kLocalHeaderSignature) || name_bytes != entry.name.size()) {
    giveUp("Cannot read " + entry.name + ": " + damaged(result));
  }
  std::string variable(name_bytes + extra_bytes, '\0');
  readExactly(header_at + kLocalHeaderBytes, variable);
  if (!variable.starts_with(entry.name))
    giveUp("Cannot read " + entry.name + ": " + damaged(result));
  if (local_extra) *local_extra = variable.substr(name_bytes);
  return header_at + kLocalHeaderBytes + variable.size();
}

void ZipArchive::readAt(std::uint64_t at, std::uint64_t length,
                        const std::function<void(std::string_view)>& sink) const {
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 64 * 1024)), '\0');
  while (length > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    std::size_t got = 0;
    try {
      got = posix::readAt(fd_.get(), buffer.data(), wanted, at);
    } catch (const posix::SystemError& error) {
      giveUp("Cannot read " + shown_name_ + ": " +
             dos::Text(dos::errorMessage(dos::errorFromErrno(error.errorNumber()))));
    }
    if (got < wanted) giveUp("Cannot read " + shown_name_ + ": it is cut short");
    sink(std::string_view(buffer.data(), got));
    at += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
}

MemberRecord ZipArchive::member(std::uint64_t index) const {
  const DirectoryEntry found = entry(index);
  MemberRecord record;
  std::optional<dos::Text> name =
      memberNameCp437(found.name, (found.flags & kUtf8Flag) != 0, found.extra);
  if (!name) giveUp("Cannot read " + shown_name_ + ": " + damaged(UNZ_BADZIPFILE));
  record.name = std::move(*name);
  record.size_bytes = found.size_bytes;
  record.compressed_bytes = found.compressed_bytes;
  record.method = found.method;
  if (record.method == kWinZipAesMethod) {
    // WinZip's AES keeps the real method in its extra field.
    if (const auto aes = extraField(found.extra, kWinZipAesTag); aes && aes->size() >= 7) {
      record.method = static_cast<std::uint16_t>(littleEndian(*aes, 5, 2));
    }
  }
  record.crc = found.crc;
  record.modified = fromDos(found.dos_time);
  record.encrypted = (found.flags & kEncryptedFlag) != 0;
  record.header_at = found.header_at;
  return record;
}

std::optional<dos::Text> ZipArchive::comment() const { return comment_; }

void ZipArchive::readMember(std::uint64_t index,
                            const std::function<void(std::string_view)>& sink) const {
  const MemberRecord record = member(index);
  const dos::Text& name = record.name;
  if (const dos::Text refusal = refusalToExtract(record); !refusal.empty()) {
    giveUp("Cannot extract " + name + ": " + refusal);
  }
  const std::uint64_t stated = record.size_bytes;
  // Each refusal of the data names its method, as DOS PKUNZIP would show it.
  const dos::Text data = "its " + methodName(record.method) + " data";
  if (record.method == 0 && record.compressed_bytes != stated) {
    giveUp(sizeLie(name, data, stated, record.compressed_bytes > stated ? "more" : "fewer"));
  }
  // The data is decoded here, not by minizip, so that data which decodes to
  // more than the directory states is seen before any is kept.
  const DirectoryEntry found = entry(index);
  const std::uint64_t at = dataStart(index, found, nullptr);
  std::uint64_t total = 0;
  uLong crc = crc32(0, nullptr, 0);
  const DataSink out = [&](std::string_view bytes) {
    total += bytes.size();
    if (total > stated) giveUp(sizeLie(name, data, stated, "more"));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    sink(bytes);
  };
  std::uint64_t next_at = at;
  std::uint64_t left = record.compressed_bytes;
  std::string buffer;
  const DataPieces in = [&]() -> std::string_view {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, 64 * 1024));
    buffer.clear();
    if (wanted > 0) {
      readAt(next_at, wanted, [&buffer](std::string_view piece) { buffer = piece; });
    }
    next_at += wanted;
    left -= wanted;
    return buffer;
  };
  try {
    decodeMemberData(record.method, found.flags, stated, in, out);
  } catch (const DataError& error) {
    giveUp("Cannot extract " + name + ": " + data + " is " +
           (error.fault == DataFault::damaged ? "damaged" : "cut short"));
  }
  if (total < stated) giveUp(sizeLie(name, data, stated, "fewer"));
  if (crc != record.crc) giveUp("Cannot extract " + name + ": " + data + " fails the CRC-32 check");
}

void ZipArchive::copyMember(std::uint64_t index, ZipWriter& writer,
                            std::optional<std::string_view> new_name) const {
  checkWhole();
  const DirectoryEntry found = entry(index);
  StoredHeader header;
  header.name = new_name ? std::string(*new_name) : found.name;
  header.central_extra = found.extra;
  header.comment = found.comment;
  // The date and time as minizip would spell them out; it writes dosDate
  // itself unless that is 0, and then the spelled-out form, also 0.
  const std::uint32_t date = found.dos_time >> 16;
  const std::uint32_t time = found.dos_time & 0xFFFF;
  header.info.tmz_date = {2 * (time & 0x1F), (time >> 5) & 0x3F,      time >> 11,
                          date & 0x1F,       ((date >> 5) & 0xF) - 1, (date >> 9) + 1980};
  header.info.dosDate = found.dos_time;
  header.info.internal_fa = found.internal_attributes;
  header.info.external_fa = found.external_attributes;
  header.method = found.method;
  header.flags = found.flags;
  header.made_by = found.made_by;
  header.crc = found.crc;
  header.size_bytes = found.size_bytes;
  header.compressed_bytes = found.compressed_bytes;
  // Before the local header is looked for: minizip takes a member in another
  // method for a damaged one.
  writer.checkCopyable(header);
  const std::uint64_t at = dataStart(index, found, &header.local_extra);
  if (new_name) {
    // The new name is code page 437: neither the UTF-8 flag nor Info-ZIP's
    // Unicode path field of the old one may stay to override it.
    header.flags &= static_cast<std::uint16_t>(~kUtf8Flag);
    header.local_extra = withoutExtraField(header.local_extra, kUnicodePathTag);
    header.central_extra = withoutExtraField(header.central_extra, kUnicodePathTag);
  }

  writer.beginRaw(header);
  readAt(at, header.compressed_bytes,
         [&writer](std::string_view piece) { writer.writeRaw(piece); });
  writer.endRaw(header);
}

void ZipArchive::setComment(std::string_view bytes) {
  if (bytes.size() > kMaxCommentBytes) giveUp("The comment is longer than 65,535 bytes");
  if (bytes == comment_.value_or(dos::Text())) {
    new_comment_.reset();
    return;
  }
  new_comment_ = dos::Text(bytes);
}

void ZipArchive::commitAsNewArchive() {
  checkWhole();
  dos::ReplacingFile copy(host_);
  ZipWriter writer(copy.descriptor(), shown_name_);
  for (std::uint64_t index = 0; index < memberCount(); ++index) copyMember(index, writer);
  writer.finish(*new_comment_);
  copy.commit();
}

void ZipArchive::commit() {
  if (!new_comment_) return;
  if (memberCount() == 0) {
    checkWhole();  // the directory holds members the end record does not count
    giveUp(shown_name_ + " has no members, and an archive without members cannot be written");
  }
  try {
    // Only the comment changes, and it stands at the very end of the file:
    // most archives need only their bytes copied, not a new archive.
    if (!replaceCommentOnly(host_, comment_.value_or(dos::Text()), memberCount(), *new_comment_)) {
      commitAsNewArchive();
    }
  } catch (const dos::Failure& failure) {
    giveUp("Cannot write " + shown_name_ + ": " + dos::Text(dos::errorMessage(failure.code())));
  }
  new_comment_.reset();
}

}  // namespace rotela::archive
