#include "archive/zip_archive.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "archive/archive_error.h"
#include "archive/comment_only_copy.h"
#include "archive/member_name.h"

namespace rotela::archive {
namespace {

DosTime localTime(std::time_t when) {
  std::tm parts{};
  if (!localtime_r(&when, &parts)) return {};
  return DosTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                 parts.tm_min};
}

// libzip turns each member's DOS time into a time_t with mktime at open, and
// glibc, with TZ unset, checks /etc/localtime again on every call (three system
// calls a member). The same zone named once is read once.
void nameTheLocalZone() {
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
}

// The text of a libzip error, with its system part.
Text libzipText(const zip_error_t* error) {
  zip_error_t copy;
  zip_error_init(&copy);
  zip_error_set(&copy, zip_error_code_zip(error), zip_error_code_system(error));
  const Text text = zip_error_strerror(&copy);
  zip_error_fini(&copy);
  return text;
}

// The message for a member whose data does not have the size that the
// archive's directory states.
Text sizeLie(const Text& name, std::uint64_t stated, std::string_view more_or_fewer) {
  return "Cannot extract " + name + ": its data holds " + Text(more_or_fewer) + " bytes than the " +
         std::to_string(stated) + " its directory states";
}

}  // namespace

ZipArchive::ZipArchive(const HostName& host, Text shown_name, Access access)
    : host_(host),
      shown_name_(std::move(shown_name)),
      source_(std::make_unique<ArchiveSource>(host, access == Access::update)) {
  nameTheLocalZone();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = source_->create(&error);
  if (source) {
    zip_ = zip_open_from_source(source, access == Access::read ? ZIP_RDONLY : 0, &error);
    if (!zip_) zip_source_free(source);
  }
  if (!zip_) {
    const Text reason = describe(&error);
    zip_error_fini(&error);
    giveUp("Cannot read " + shown_name_ + ": " + reason);
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

Text ZipArchive::describe(const zip_error_t* error) const {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP: return "it is not a ZIP archive, or it is cut short";
    case ZIP_ER_INCONS: return "it is damaged: its directory does not match its contents";
    case ZIP_ER_EOF: return "it is cut short";
    case ZIP_ER_MULTIDISK: return "it is one part of an archive on several disks";
    case ZIP_ER_CRC: return "its data fails the CRC-32 check";
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP: return "it is encrypted";
    case ZIP_ER_COMPNOTSUPP: return "its compression method is not supported";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "its compressed data is damaged";
    case ZIP_ER_MEMORY: return "not enough memory";
    default: return libzipText(error);
  }
}

std::uint64_t ZipArchive::memberCount() const {
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

MemberRecord ZipArchive::member(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  const char* raw = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
  if (!raw || zip_stat_index(zip_, index, ZIP_FL_ENC_RAW, &st) != 0) {
    giveUp("Cannot read " + shown_name_ + ": " + describe(zip_get_error(zip_)));
  }
  const Text raw_name = raw;
  const char* strict = zip_get_name(zip_, index, ZIP_FL_ENC_STRICT);
  MemberRecord record;
  record.name = memberNameCp437(raw_name, strict ? strict : "");
  if (st.valid & ZIP_STAT_SIZE) record.size_bytes = st.size;
  if (st.valid & ZIP_STAT_COMP_SIZE) record.compressed_bytes = st.comp_size;
  if (st.valid & ZIP_STAT_COMP_METHOD) record.method = st.comp_method;
  if (st.valid & ZIP_STAT_CRC) record.crc = st.crc;
  if (st.valid & ZIP_STAT_MTIME) record.modified = localTime(st.mtime);
  record.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  return record;
}

std::optional<Text> ZipArchive::comment() const {
  int length = 0;
  const char* text = zip_get_archive_comment(zip_, &length, ZIP_FL_ENC_RAW);
  if (!text) return std::nullopt;
  return Text(text, static_cast<std::size_t>(length));
}

void ZipArchive::readMember(std::uint64_t index,
                            const std::function<void(std::string_view)>& sink) const {
  const MemberRecord record = member(index);
  const Text& name = record.name;
  zip_file_t* file = zip_fopen_index(zip_, index, 0);
  if (!file) giveUp("Cannot extract " + name + ": " + describe(zip_get_error(zip_)));
  struct Closer {
    zip_file_t* file;
    ~Closer() {
      if (file) zip_fclose(file);
    }
  } closer{file};
  // The directory's size is the most that is read: one byte more shows a
  // member that inflates to more than it claims, before any of it is kept.
  const std::uint64_t stated = record.size_bytes;
  std::uint64_t total = 0;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), stated - total + 1);
    const zip_int64_t got = zip_fread(file, buffer.data(), wanted);
    if (got < 0) giveUp("Cannot extract " + name + ": " + describe(zip_file_get_error(file)));
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > stated) giveUp(sizeLie(name, stated, "more"));
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  if (total < stated) giveUp(sizeLie(name, stated, "fewer"));
  closer.file = nullptr;
  if (const int code = zip_fclose(file); code != 0) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const Text reason = describe(&error);
    zip_error_fini(&error);
    giveUp("Cannot extract " + name + ": " + reason);
  }
}

void ZipArchive::setComment(std::string_view bytes) {
  if (bytes.size() > kMaxCommentBytes) giveUp("The comment is longer than 65,535 bytes");
  const Text current = comment().value_or(Text());
  if (bytes == current) return;
  int result = 0;
  if (bytes.empty()) {
    result = zip_set_archive_comment(zip_, nullptr, 0);
    source_->replaceTail({}, {});
  } else {
    // libzip is given a plain placeholder of the same length, different from
    // the comment there is now, and the real bytes go in at the very end.
    const Text placeholder(bytes.size(), current == Text(bytes.size(), 'x') ? 'y' : 'x');
    result =
        zip_set_archive_comment(zip_, placeholder.data(), static_cast<zip_uint16_t>(bytes.size()));
    source_->replaceTail(placeholder, Text(bytes));
  }
  if (result != 0)
    giveUp("Cannot set the comment of " + shown_name_ + ": " + describe(zip_get_error(zip_)));
  new_comment_ = Text(bytes);
  changed_ = true;
}

bool ZipArchive::commitCommentOnly() {
  int length = 0;
  const char* old = zip_get_archive_comment(zip_, &length, ZIP_FL_ENC_RAW | ZIP_FL_UNCHANGED);
  const std::string_view old_comment =
      old ? std::string_view(old, static_cast<std::size_t>(length)) : std::string_view();
  try {
    if (!replaceCommentOnly(host_, old_comment, memberCount(), *new_comment_)) return false;
  } catch (const Failure& failure) {
    giveUp("Cannot write " + shown_name_ + ": " + Text(errorMessage(failure.code())));
  }
  zip_discard(zip_);
  zip_ = nullptr;
  return true;
}

void ZipArchive::commit() {
  if (!changed_) return;
  if (memberCount() == 0) {
    giveUp(shown_name_ + " has no members, and an archive without members cannot be written");
  }
  // Only the comment changes, and it stands at the very end of the file: most
  // archives need only their bytes copied, not a new archive from libzip.
  if (new_comment_ && commitCommentOnly()) return;
  if (zip_close(zip_) == 0) {
    zip_ = nullptr;
    return;
  }
  const auto failure = source_->writeFailure();
  const Text reason = failure ? Text(errorMessage(*failure)) : describe(zip_get_error(zip_));
  zip_discard(zip_);
  zip_ = nullptr;
  giveUp("Cannot write " + shown_name_ + ": " + reason);
}

}  // namespace rotela::archive
