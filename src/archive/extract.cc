#include <optional>

#include "archive/archive_error.h"
#include "archive/archive_name.h"
#include "archive/archive_tools.h"
#include "archive/member_name.h"
#include "archive/zip_archive.h"
#include "dos/dos_error.h"
#include "dos/file_system.h"
#include "dos/replacing_file.h"

namespace rotela::archive {
namespace {

// The member that `wanted` names: the first whose full name matches, else the
// first file whose name without folders does.
std::optional<std::uint64_t> findMember(const ZipArchive& zip, std::string_view wanted) {
  std::optional<std::uint64_t> by_base_name;
  const std::uint64_t count = zip.memberCount();
  for (std::uint64_t index = 0; index < count; ++index) {
    const dos::Text name = zip.member(index).name;
    if (sameMemberName(name, wanted)) return index;
    if (!by_base_name && !isFolderName(name) && sameMemberName(baseName(name), wanted)) {
      by_base_name = index;
    }
  }
  return by_base_name;
}

void writeMember(const dos::DosDrives& drives, const ZipArchive& zip, std::uint64_t index,
                 const dos::Text& file_name) {
  const dos::HostName target = drives.resolve(file_name);
  // A file that replaces another goes to the disk first, so that a crash
  // never costs the old one; a new one need not wait for the disk (the
  // rotation's image is such a file, deleted again once WIN.COM is joined).
  dos::ReplacingFile file(target, dos::ReplacingFile::Flush::when_replacing);
  zip.readMember(index, [&file](std::string_view bytes) { file.write(bytes); });
  file.commit();
}

}  // namespace

void extractMember(const dos::DosDrives& drives, std::string_view archive, std::string_view member,
                   ToolOutput& out) {
  const dos::Text path = withDefaultExtension(archive);
  const ZipArchive zip(resolveArchive(drives, path), path);
  const std::optional<std::uint64_t> index = findMember(zip, member);
  if (!index) giveUp("No member " + dos::Text(member) + " in " + path);

  const dos::Text name = zip.member(*index).name;
  if (const std::string_view reason = hostileReason(name); !reason.empty()) {
    giveUp("Refused to extract " + name + ": " + dos::Text(reason));
  }
  const dos::Text file_name(baseName(name));
  if (file_name.empty() || file_name == ".") giveUp(name + " is a folder, not a file");
  // DOS would read the keyboard for CON or write nowhere for NUL.
  if (dos::isDosDeviceName(file_name))
    giveUp(file_name + " is the name of a DOS device: not extracted");
  try {
    writeMember(drives, zip, *index, file_name);
  } catch (const dos::Failure& failure) {
    giveUp("Cannot write " + file_name + ": " + dos::Text(dos::errorMessage(failure.code())));
  }
  out.line("Extracted " + file_name);
}

}  // namespace rotela::archive
