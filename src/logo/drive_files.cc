/*
 * Turns the names that commands are given into places on the host, with messages that show them as
 * the user knows them. An argument is first sorted into DOS path or host path; DOS paths are
 * resolved through the session's drives, so inside a session on an image drive they lead to its
 * staged folder. Failures of the DOS layer and of the system come out as refusals that name the
 * path. For edits, missing folders are made before the path is resolved, except on an image drive.
 */
#include "logo/drive_files.h"

#include <cerrno>
#include <cstring>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "logo/drive_session.h"
#include "posix/files.h"
#include "posix/refusal.h"
#include "posix/system_error.h"
#include "rotation/command_line.h"

namespace rotela::logo {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The DOS path with its drive letter, as messages show it.
std::string shownDosPath(const dos::DosDrives& drives, std::string_view dos_path) {
  // A path that brings its own letter is shown as it is; another gets the current drive's, so
  // "\windows\win.com" on drive C is shown as "C:\windows\win.com".
  if (dos_path.size() >= 2 && dos_path[1] == ':') return dos::cp437ToUtf8(dos_path);
  return std::string(1, drives.currentDrive()) + ":" + dos::cp437ToUtf8(dos_path);
}

std::string messageOf(const posix::SystemError& error) {
  return std::strerror(error.errorNumber());
}

// Makes each missing folder on the way to the file `dos_path`, beneath its drive.
void makeDosFolders(const dos::DosDrives& drives, std::string_view dos_path) {
  for (std::size_t at = 0; at < dos_path.size(); ++at) {
    // Roots are passed over, as they cannot be made. In "C:\LOGOS\RLE.ZIP" the separator at 2 is
    // the root's and the one at 8 gives the folder "C:\LOGOS"; the file's own name has no
    // separator after it and so is not made a folder.
    if (!isSeparator(dos_path[at]) || at == 0 || (at == 2 && dos_path[1] == ':')) continue;
    const dos::HostName folder = drives.resolve(dos_path.substr(0, at));
    if (folder.exists) continue;
    try {
      // Made by its entry name relative to the folder that resolve() found, not by a path looked
      // up again from the host's root.
      posix::makeFolder(folder.folder->get(), folder.entry.c_str());
    } catch (const posix::SystemError& error) {
      throw posix::Refusal(shownDosPath(drives, dos_path.substr(0, at)) +
                           ": cannot make the folder: " + messageOf(error));
    }
  }
}

// Makes each missing folder on the way to the host file `path`.
void makeHostFolders(const std::string& path) {
  // The search starts at 1 to pass over a leading slash: "/a/b/x.zip" makes "/a" and then "/a/b",
  // parents first.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    try {
      posix::makeFolder(AT_FDCWD, folder.c_str());
    } catch (const posix::SystemError& error) {
      // Each folder is tried without a look first, so one that is there already ends here and is
      // no failure.
      if (error.errorNumber() != EEXIST) {
        throw posix::Refusal(folder + ": cannot make the folder: " + messageOf(error));
      }
    }
  }
}

}  // namespace

DriveFile driveFile(std::string_view dos_path) {
  try {
    const dos::DosDrives drives = sessionDrives();
    dos::HostName name = drives.resolve(dos_path);
    const std::string shown = shownDosPath(drives, dos_path);
    // A folder of that name counts as no file. The members are initialised from left to right, so
    // `name` is read before the last one moves it away.
    return DriveFile{shown, name.path, name.exists && !name.is_directory, std::move(name)};
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(std::string(dos_path) + ": " +
                         std::string(dos::errorMessage(failure.code())));
  }
}

// A leading "/" does not make a DOS path: "/tmp/rle.zip" and a bare "rle.zip" are host paths,
// while "c:rle.zip" is a DOS one.
bool isDosPath(std::string_view argument) {
  if (!argument.empty() && argument[0] == '\\') return true;
  const bool letter = argument.size() >= 2 && ((argument[0] >= 'A' && argument[0] <= 'Z') ||
                                               (argument[0] >= 'a' && argument[0] <= 'z'));
  return letter && argument[1] == ':';
}

// A host path returns early, with logo_dir left empty. A missing archive is no refusal here:
// `exists` tells the caller, which decides whether it needs one.
ArchivePlace archivePlace(const std::string& argument, bool make_folders) {
  ArchivePlace place;
  if (!argument.empty() && !isDosPath(argument)) {
    if (make_folders) makeHostFolders(argument);
    try {
      place.host = dos::hostFileName(argument);
    } catch (const dos::Failure& failure) {
      throw posix::Refusal(argument + ": " + std::string(dos::errorMessage(failure.code())));
    }
    place.shown = argument;
    place.exists = place.host.exists;
    return place;
  }
  const dos::Text dos_path = argument.empty() ? defaultArchive() : dos::utf8ToCp437(argument);
  const dos::DosDrives drives = sessionDrives();
  place.shown = shownDosPath(drives, dos_path);
  try {
    // Must come before resolve(), which fails when a folder on the way is missing.
    if (make_folders) makeDosFolders(drives, dos_path);
    place.host = drives.resolve(dos_path);
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(place.shown + ": " + std::string(dos::errorMessage(failure.code())));
  }
  // Refused before the link could pass for an archive that merely does not exist yet.
  if (place.host.is_link && !place.host.exists) {
    throw posix::Refusal(place.shown +
                         ": a link that leads out of the drive; refused, as rotela refuses it");
  }
  if (place.host.kind != dos::HostName::Kind::file || place.host.is_directory) {
    throw posix::Refusal(place.shown + ": not a file that can hold an archive");
  }
  place.exists = place.host.exists;
  place.logo_dir = logoDirOfArchive(argument);
  return place;
}

ArchivePlace archivePlaceForEdit(const std::string& argument, bool on_image) {
  if (!on_image) return archivePlace(argument, true);
  const std::size_t cut = argument.find_last_of("\\/");
  std::string file = argument.substr(cut == std::string::npos ? 0 : cut + 1);
  // With no separator the drive prefix is still on the name: "C:RLE.ZIP" becomes "RLE.ZIP". The
  // comparison below ignores case, and an empty argument skips it, as it means the default
  // archive.
  if (cut == std::string::npos && isDosPath(file)) file = file.substr(2);
  if (!argument.empty() && dos::upperCase(file) != dos::upperCase(layout::kArchiveFile)) {
    throw posix::Refusal(argument +
                         ": on a drive that is a disk image, only an RLE.ZIP can be changed");
  }
  try {
    return archivePlace(argument, false);
  } catch (const posix::Refusal& error) {
    throw posix::Refusal(std::string(error.what()) +
                         " (on a disk image, make the folder first, with mmd or in the emulator)");
  }
}

std::string logoDirOfArchive(const std::string& argument) {
  if (argument.empty() || !isDosPath(argument)) return rotation::normaliseLogoDir("");
  // The cut keeps the separator: "C:\LOGOS\RLE.ZIP" gives "C:\LOGOS\", while "C:RLE.ZIP" has none
  // and gives "C:".
  const std::size_t cut = argument.find_last_of("\\/");
  const dos::Text folder = dos::utf8ToCp437(cut == std::string::npos ? argument.substr(0, 2)
                                                                     : argument.substr(0, cut + 1));
  return rotation::normaliseLogoDir(dos::upperCase(folder));
}

}  // namespace rotela::logo
