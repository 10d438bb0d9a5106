#include "interpreter/program_lookup.h"

#include "dos/cp437.h"
#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/text.h"
#include "interpreter/drive_paths.h"
#include "posix/files.h"
#include "posix/own_folder.h"
#include "posix/spawn.h"

namespace rotela::interpreter {
namespace {

// The program `name` (UTF-8) in `folder`: the exact name, else the first
// case-blind match in byte order.
std::optional<std::string> programIn(const std::string& folder, const std::string& name) {
  const std::optional<std::string> entry = dos::matchFolderEntry(folder, name, posix::isRunnable);
  if (!entry) return std::nullopt;
  return folder + "/" + *entry;
}

// The names that a command word may stand for: itself, and without a DOS
// program extension.
std::vector<dos::Text> candidateNames(std::string_view name) {
  std::vector<dos::Text> names{dos::Text(name)};
  if (name.size() > 4) {
    const std::string_view extension = name.substr(name.size() - 4);
    if (dos::sameIgnoringCase(extension, ".EXE") || dos::sameIgnoringCase(extension, ".COM")) {
      names.emplace_back(name.substr(0, name.size() - 4));
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> programFolders(const char* path_value) {
  // Without its own folder, the tools are not looked for anywhere else near.
  std::vector<std::string> folders;
  if (std::optional<std::string> own = posix::ownFolder()) folders.push_back(std::move(*own));
  // Unlike the shell, an empty entry is not the working directory, which is
  // the DOS drive's and no place to run programs from; nor is an unset PATH
  // any folder of the host's.
  if (!path_value) return folders;
  for (std::string& folder : posix::pathFolders(path_value, posix::EmptyPathEntry::skipped)) {
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::optional<std::string> findProgram(std::string_view name,
                                       const std::vector<std::string>& folders,
                                       const dos::DosDrives& drives) {
  if (name.find_first_of("\\/:") != std::string_view::npos) {
    for (const dos::Text& candidate : candidateNames(name)) {
      dos::HostName host;
      try {
        host = resolveInDrive(drives, candidate);
        // A link that leads out of the drive starts nothing.
        if (host.kind == dos::HostName::Kind::file)
          (void)dos::openExisting(host, posix::kHandleFlags);
      } catch (const dos::Failure&) {
        continue;
      }
      if (host.kind == dos::HostName::Kind::file && posix::isRunnable(host.path)) return host.path;
    }
    return std::nullopt;
  }
  for (const std::string& folder : folders) {
    for (const dos::Text& candidate : candidateNames(name)) {
      if (auto path = programIn(folder, dos::cp437ToUtf8(candidate))) return path;
    }
  }
  return std::nullopt;
}

}  // namespace rotela::interpreter
