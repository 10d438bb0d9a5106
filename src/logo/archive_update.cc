#include "logo/archive_update.h"

#include <zip.h>

#include <ctime>
#include <filesystem>

#include "archive/archive_source.h"
#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "logo/bmp.h"
#include "logo/file_io.h"

namespace rotela::logo {
namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// Adds each member to the open archive, or replaces the member of its name in
// any case; calls `failed` (which does not return) with what failed.
template <typename Failed>
void putMembers(zip_t* zip, const Members& members, Failed failed) {
  for (const auto& [name, bytes] : members) {
    zip_source_t* data = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!data) failed("add " + name);
    const zip_int64_t found = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
    zip_int64_t index = found;
    if (found >= 0) {
      if (zip_file_replace(zip, static_cast<zip_uint64_t>(found), data, 0) != 0) {
        zip_source_free(data);
        failed("replace " + name);
      }
    } else {
      index = zip_file_add(zip, name.c_str(), data, ZIP_FL_ENC_CP437);
      if (index < 0) {
        zip_source_free(data);
        failed("add " + name);
      }
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), std::time(nullptr), 0);
  }
}

// libzip's archive on the source that `create` gives, which then holds it;
// raises LogoError with `failure` and libzip's reason when there is none.
template <typename Create>
zip_t* openArchive(Create create, int flags, const std::string& failure) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = create(&error);
  zip_t* zip = source ? zip_open_from_source(source, flags, &error) : nullptr;
  if (!zip) {
    const std::string reason = zip_error_strerror(&error);
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    throw LogoError(failure + reason);
  }
  zip_error_fini(&error);
  return zip;
}

// A new archive of `members`, made in memory and then written as a whole file.
void createArchive(const std::string& path, const Members& members) {
  zip_source_t* buffer = nullptr;
  zip_t* zip = openArchive(
      [&](zip_error_t* error) { return buffer = zip_source_buffer_create(nullptr, 0, 0, error); },
      ZIP_CREATE | ZIP_TRUNCATE, path + ": cannot make it: ");
  zip_source_keep(buffer);  // the archive's bytes stay in it after zip_close
  auto failed = [&](const std::string& what) {
    const std::string reason = zip_strerror(zip);
    zip_discard(zip);
    zip_source_free(buffer);
    throw LogoError(path + ": cannot " + what + ": " + reason);
  };
  putMembers(zip, members, failed);
  if (zip_close(zip) != 0) failed("make it");
  std::string bytes;
  if (zip_source_open(buffer) == 0) {
    char piece[8192];
    for (zip_int64_t n; (n = zip_source_read(buffer, piece, sizeof piece)) > 0;) {
      bytes.append(piece, static_cast<std::size_t>(n));
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (bytes.empty()) throw LogoError(path + ": cannot make it: libzip gave no archive");
  writeHostFile(path, bytes);
}

}  // namespace

void addMembers(const std::string& path, const Members& members) {
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    createArchive(path, members);
    return;
  }
  // libzip writes the new archive through this source into a file beside the
  // old one, which takes its place (and permissions) only when whole.
  archive::ArchiveSource source(hostFileName(path), true);
  zip_t* zip = openArchive([&](zip_error_t* error) { return source.create(error); }, 0,
                           path + ": cannot read it as a ZIP archive: ");
  auto failed = [&](const std::string& what) {
    const auto code = source.writeFailure();
    const std::string reason = code ? std::string(errorMessage(*code)) : zip_strerror(zip);
    zip_discard(zip);
    throw LogoError(path + ": cannot " + what + ": " + reason);
  };
  putMembers(zip, members, failed);
  if (zip_close(zip) != 0) failed("write it");
}

}  // namespace rotela::logo
