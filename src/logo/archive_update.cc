#include "logo/archive_update.h"

#include <zip.h>

#include <ctime>
#include <filesystem>

#include "logo/bmp.h"
#include "logo/file_io.h"

namespace rotela::logo {
namespace {

// libzip works on the archive in memory; the result goes to the disk through
// the write-beside file, as every other file the tools write.
struct SourceHolder {
  zip_source_t* source = nullptr;
  ~SourceHolder() {
    if (source) zip_source_free(source);
  }
};

std::string zipError(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

void addMembers(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  std::error_code ignored;
  const bool exists = std::filesystem::exists(path, ignored);
  const std::string old_bytes = exists ? readHostFile(path) : std::string();
  zip_error_t error;
  zip_error_init(&error);
  SourceHolder holder;
  holder.source = zip_source_buffer_create(old_bytes.empty() ? nullptr : old_bytes.data(), old_bytes.size(), 0, &error);
  if (!holder.source) throw LogoError(path + ": " + zipError(&error));
  zip_source_keep(holder.source);
  zip_t* zip = zip_open_from_source(holder.source, exists ? 0 : ZIP_CREATE, &error);
  if (!zip) {
    const std::string reason = zipError(&error);
    zip_error_fini(&error);
    zip_source_free(holder.source);  // the reference that zip_open_from_source did not take
    throw LogoError(path + ": cannot read it as a ZIP archive: " + reason);
  }
  zip_error_fini(&error);
  auto failed = [&](const std::string& what) {
    const std::string reason = zip_strerror(zip);
    zip_discard(zip);
    throw LogoError(path + ": cannot " + what + ": " + reason);
  };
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
      // The name as given, so that a member of the same name in another case
      // takes the new one's spelling.
      zip_file_rename(zip, static_cast<zip_uint64_t>(found), name.c_str(), ZIP_FL_ENC_CP437);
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
  if (zip_close(zip) != 0) failed("write it");

  std::string new_bytes;
  if (zip_source_open(holder.source) != 0) throw LogoError(path + ": cannot write it: " + zip_error_strerror(zip_source_error(holder.source)));
  char buffer[65536];
  for (;;) {
    const zip_int64_t got = zip_source_read(holder.source, buffer, sizeof buffer);
    if (got < 0) throw LogoError(path + ": cannot write it: " + zip_error_strerror(zip_source_error(holder.source)));
    if (got == 0) break;
    new_bytes.append(buffer, static_cast<std::size_t>(got));
  }
  zip_source_close(holder.source);
  writeHostFile(path, new_bytes);
}

}  // namespace rotela::logo
