#include "logo/archive_update.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>

#include "archive/member_name.h"
#include "archive/zip_archive.h"
#include "archive/zip_writer.h"
#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/replacing_file.h"
#include "logo/bmp.h"

namespace rotela::logo {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// The new members, the last of each name (in any case) kept at the place of the first.
Members lastOfEachName(const Members& members) {
  Members kept;
  for (const auto& member : members) {
    auto same = std::find_if(kept.begin(), kept.end(), [&member](const auto& other) {
      return archive::sameMemberName(other.first, member.first);
    });
    if (same == kept.end()) {
      kept.push_back(member);
    } else {
      same->second = member.second;
    }
  }
  return kept;
}

// Writes the new archive into `file`: the members of `old` (if any) in their
// order, each replaced by the new member of its name, then the other new members.
void writeArchive(ReplacingFile& file, const std::string& path, const archive::ZipArchive* old,
                  const Members& members) {
  if (old) old->checkWhole();
  const std::time_t now = std::time(nullptr);
  std::vector<bool> placed(members.size(), false);
  archive::ZipWriter writer(file.descriptor(), path);
  const std::uint64_t count = old ? old->memberCount() : 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    const Text name = old->member(index).name;
    std::size_t match = 0;
    while (match < members.size() && !archive::sameMemberName(members[match].first, name)) ++match;
    if (match == members.size()) {
      old->copyMember(index, writer);
    } else {
      writer.addDeflated(name, members[match].second, now);
      placed[match] = true;
    }
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!placed[i]) writer.addDeflated(members[i].first, members[i].second, now);
  }
  writer.finish(old ? old->comment().value_or(Text()) : Text());
}

}  // namespace

void addMembers(const std::string& path, const Members& members) {
  const Members added = lastOfEachName(members);
  try {
    const HostName host = hostFileName(path);
    std::error_code ignored;
    std::unique_ptr<archive::ZipArchive> old;
    if (std::filesystem::exists(path, ignored)) {
      old = std::make_unique<archive::ZipArchive>(host, path);
    }
    // The new archive is written beside the old one, which it replaces (with
    // its permissions) only when whole.
    ReplacingFile file(host);
    writeArchive(file, path, old.get(), added);
    file.commit();
  } catch (const Failure& failure) {
    throw LogoError(path + ": cannot write it: " + std::string(errorMessage(failure.code())));
  }
}

}  // namespace rotela::logo
