/*
 * Lists a ZIP archive's member names without unpacking it: the end record near the file's tail
 * leads to the central directory, whose entries are walked in order. A file that fails the checks
 * before the walk gives an empty list, while a malformed entry ends the walk and keeps the names
 * already found.
 */
#include "image/zip_names.h"

#include <fstream>
#include <iterator>

namespace rotela::image {
namespace {

constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kLongestComment = 65535;
constexpr std::size_t kEntryBytes = 46;

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i) {
    // The cast keeps bytes from 0x80 up from being sign-extended; bytes 34 12 give 0x1234.
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

}  // namespace

std::vector<std::string> zipMemberBaseNames(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  file.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(file.tellg());
  if (size < kEndRecordBytes) return {};
  // The comment after the end record has a 16-bit length, so the last 65557 bytes suffice; a
  // shorter file is read whole.
  const std::size_t tail_bytes = std::min(size, kEndRecordBytes + kLongestComment);
  std::string tail(tail_bytes, '\0');
  file.seekg(static_cast<std::streamoff>(size - tail_bytes));
  file.read(tail.data(), static_cast<std::streamsize>(tail_bytes));
  const std::size_t end = tail.rfind("PK\x05\x06");
  if (end == std::string::npos || end + kEndRecordBytes > tail.size()) return {};
  const std::uint32_t directory_bytes = littleEndian(tail, end + 12, 4);
  const std::uint32_t directory_offset = littleEndian(tail, end + 16, 4);
  // Summed in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 and pass. It also bounds
  // the allocation below by the file's size.
  if (static_cast<std::uint64_t>(directory_offset) + directory_bytes > size) return {};
  std::string directory(directory_bytes, '\0');
  file.seekg(directory_offset);
  file.read(directory.data(), directory_bytes);
  std::vector<std::string> names;
  for (std::size_t at = 0; at + kEntryBytes <= directory.size();) {
    if (directory.compare(at, 4, "PK\x01\x02") != 0) break;
    const std::size_t name_bytes = littleEndian(directory, at + 28, 2);
    const std::size_t extra_bytes = littleEndian(directory, at + 30, 2);
    const std::size_t comment_bytes = littleEndian(directory, at + 32, 2);
    if (at + kEntryBytes + name_bytes > directory.size()) break;
    std::string name = directory.substr(at + kEntryBytes, name_bytes);
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) {
      name.erase(0, slash + 1);
    }
    // A folder entry such as "docs/" is empty by now and is skipped; "docs/a.txt" gives "a.txt".
    // Duplicates stay.
    if (!name.empty()) names.push_back(name);
    at += kEntryBytes + name_bytes + extra_bytes + comment_bytes;
  }
  return names;
}

}  // namespace rotela::image
