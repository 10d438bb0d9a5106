#include "logo/logo_archive.h"

#include "archive/zip_archive.h"
#include "dos/dos_drives.h"

namespace rotela::logo {

LogoArchive readLogoArchive(const std::string& path) {
  const archive::ZipArchive zip(hostFileName(path), path);
  LogoArchive archive;
  archive.comment = zip.comment();
  for (std::uint64_t i = 0; i < zip.memberCount(); ++i) {
    archive.members.push_back(zip.member(i));
    archive.refused.push_back(archive::refusalToExtract(archive.members.back()));
    std::string data;
    if (archive.refused.back().empty()) {
      zip.readMember(i, [&](std::string_view piece) { data.append(piece); });
    }
    archive.bytes.push_back(std::move(data));
  }
  return archive;
}

std::vector<ListedMember> LogoArchive::listed() const {
  std::vector<ListedMember> out;
  for (const MemberRecord& member : members) out.push_back({member.name, member.size_bytes});
  return out;
}

bool looksLikeZip(const std::string& bytes) {
  return bytes.compare(0, 4, "PK\3\4") == 0 || bytes.compare(0, 4, "PK\5\6") == 0;
}

}  // namespace rotela::logo
