/*
 * Gives access to a ZIP archive of logos one member at a time, by handing each index on to the ZIP
 * reader that the constructor opens. A caller takes a record from member() and passes it to read()
 * with the same index: the checks look at the record, while the data is fetched by the index.
 * Separate helpers tell from a file's first four bytes whether it starts like an archive.
 */
#include "logo/logo_archive.h"

#include "archive/archive_name.h"
#include "archive/zip_archive.h"
#include "dos/host_file.h"
#include "logo/file_io.h"
#include "logo/logo_check.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"

namespace rotela::logo {

LogoArchive::LogoArchive(const ArchivePlace& place)
    : zip_(std::make_unique<archive::ZipArchive>(place.host, place.shown)),
      shown_(place.shown),
      file_name_(archive::shownFileName(place.host.path)) {}

LogoArchive::~LogoArchive() = default;

std::uint64_t LogoArchive::memberCount() const { return zip_->memberCount(); }

MemberRecord LogoArchive::member(std::uint64_t index) const { return zip_->member(index); }

std::optional<std::string> LogoArchive::comment() const { return zip_->comment(); }

std::string LogoArchive::commentLine() const {
  // Held in a local because the view passed below points into it.
  const std::optional<dos::Text> comment = zip_->comment();
  return archive::commentLine(file_name_,
                              comment ? std::optional<std::string_view>(*comment) : std::nullopt);
}

std::string LogoArchive::memberLine(const MemberRecord& member) {
  return archive::memberLine(member);
}

void LogoArchive::checkWhole() const { zip_->checkWhole(); }

void LogoArchive::copyMember(std::uint64_t index, archive::ZipWriter& writer,
                             std::optional<std::string> new_name) const {
  if (new_name) {
    zip_->copyMember(index, writer, std::string_view(*new_name));
  } else {
    zip_->copyMember(index, writer);
  }
}

std::string LogoArchive::read(std::uint64_t index, const MemberRecord& member,
                              std::size_t limit_bytes) const {
  if (const dos::Text refusal = archive::refusalToExtract(member); !refusal.empty()) {
    throw posix::Refusal("PKUNZIP cannot extract it: " + refusal);
  }
  // Checked before the reserve below, so a huge stated size is refused before memory is set aside
  // for it.
  if (member.size_bytes > limit_bytes) {
    throw posix::Refusal(withCommas(member.size_bytes) + " bytes, more than the " +
                         withCommas(limit_bytes) + " that are read of it");
  }
  std::string data;
  data.reserve(member.size_bytes);
  // PKUNZIP's own refusal of the data says why, in its words.
  zip_->readMember(index, [&data](std::string_view piece) { data.append(piece); });
  return data;
}

bool looksLikeZip(std::string_view bytes) {
  // The second signature is the end record, with which an archive without members begins. Input
  // shorter than four bytes matches neither.
  return bytes.substr(0, 4) == "PK\3\4" || bytes.substr(0, 4) == "PK\5\6";
}

bool startsLikeZip(const dos::HostName& place) {
  try {
    return looksLikeZip(readFileStart(place, place.path, 4));
  } catch (const posix::Refusal&) {
    return false;
  }
}

}  // namespace rotela::logo
