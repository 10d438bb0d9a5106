/*
 * Decodes the on-disk structures of a FAT file system from bytes the caller has already read. The
 * boot sector comes first: it yields the layout, whose offsets say where the FAT, root directory
 * and data lie, and whose type sets how FAT entries and directory records are read. With that,
 * fatEntry follows a chain one link at a time and parseDirectory turns a directory's bytes into
 * entries. Only the boot sector step refuses bad input; the other two expect bytes that match the
 * layout.
 */
#include "image/fat_layout.h"

#include <utility>

#include "dos/cp437.h"
#include "dos/text.h"
#include "posix/refusal.h"

namespace rotela::image {
namespace {

constexpr std::size_t kEntryBytes = 32;
// Contains the volume label bit, so parseDirectory must test for a long name before it tests for a
// label.
constexpr unsigned kLongName = 0x0F;
constexpr unsigned kVolumeLabel = 0x08;
constexpr unsigned kDirectory = 0x10;
// 512 MiB, held against everything before the data area: reserved sectors, FATs and a fixed root.
constexpr std::uint64_t kLargestMetadata = std::uint64_t{512} << 20;

// The result has 32 bits, so `length` may be at most 4. The bounds are the caller's to keep.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Three bytes suffice because the codes come from 16-bit units. U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The 13 UCS-2 characters of one long-name entry, up to its end.
std::u16string longNamePart(std::string_view entry) {
  std::u16string part;
  // The gaps at 11 to 13 and 26 to 27 hold other fields of the record, not characters.
  for (std::size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
    const auto code = static_cast<char16_t>(littleEndian(entry, at, 2));
    if (code == 0 || code == 0xFFFF) break;
    part += code;
  }
  return part;
}

std::string shortName(std::string_view entry) {
  std::string base(entry.substr(0, 8)), extension(entry.substr(8, 3));
  // A first byte of 0xE5 marks a deleted entry, so a name that really starts with it is stored
  // with 0x05.
  if (!base.empty() && base[0] == '\x05') base[0] = '\xE5';
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  // "README  TXT" becomes "README.TXT"; without an extension no dot is added, which lets
  // parseDirectory recognise "." and "..".
  return dos::cp437ToUtf8(extension.empty() ? base : base + "." + extension);
}

}  // namespace

FatLayout readFatLayout(std::string_view sector, const std::string& label) {
  // Throws and never returns; the return type is there so that each check can read `return
  // bad(...)`.
  const auto bad = [&](const std::string& why) -> FatLayout {
    throw posix::Refusal("the FAT file system of " + label + " cannot be read: " + why);
  };
  if (sector.size() < 512) return bad("its boot sector is short");
  FatLayout layout;
  layout.sector_bytes = littleEndian(sector, 11, 2);
  const std::uint32_t per_cluster = static_cast<unsigned char>(sector[13]);
  const std::uint32_t reserved = littleEndian(sector, 14, 2);
  layout.fats = static_cast<unsigned char>(sector[16]);
  const std::uint32_t root_entries = littleEndian(sector, 17, 2);
  const std::uint32_t small_total = littleEndian(sector, 19, 2);
  const std::uint32_t small_fat = littleEndian(sector, 22, 2);
  // A 16-bit field of zero means that the 32-bit one holds the number, here and for the FAT's
  // size.
  const std::uint64_t total = small_total != 0 ? small_total : littleEndian(sector, 32, 4);
  const std::uint64_t fat_sectors = small_fat != 0 ? small_fat : littleEndian(sector, 36, 4);
  // The divisions below rely on the sector and cluster sizes not being zero.
  if (layout.sector_bytes < 512 || per_cluster == 0 || reserved == 0 || layout.fats == 0 ||
      fat_sectors == 0 || total == 0) {
    return bad("its boot sector's parameters are not those of a FAT file system");
  }
  // Widened so that the products below are computed in 64 bits.
  const std::uint64_t bps = layout.sector_bytes;
  layout.cluster_bytes = per_cluster * layout.sector_bytes;
  layout.fat_offset = reserved * bps;
  layout.fat_bytes = fat_sectors * bps;
  layout.root_offset = layout.fat_offset + layout.fats * layout.fat_bytes;
  // Rounded up to whole sectors: 100 entries take 3,200 bytes, so 3,584 with 512-byte sectors.
  // FAT32 gives 0.
  layout.root_bytes = (std::uint64_t{root_entries} * kEntryBytes + bps - 1) / bps * bps;
  layout.data_offset = layout.root_offset + layout.root_bytes;
  layout.volume_bytes = total * bps;
  if (layout.data_offset >= layout.volume_bytes) return bad("it has no room for data");
  // Its metadata is read whole: far more than any FAT of a DOS disk is damage.
  if (layout.data_offset > kLargestMetadata) return bad("its FATs are implausibly large");
  // A 1.44 MB floppy has its data at 512 + 2 * 4,608 + 7,168 = 16,896 of 1,474,560 bytes, which
  // leaves 2,847 clusters of 512 bytes: FAT12. A partial cluster at the end is dropped.
  const std::uint64_t clusters = (layout.volume_bytes - layout.data_offset) / layout.cluster_bytes;
  if (clusters == 0 || clusters > 0x0FFFFFF5)
    return bad("its count of clusters is not that of a FAT");
  layout.clusters = static_cast<std::uint32_t>(clusters);
  // The count of clusters alone tells the FAT's type.
  layout.type = clusters < 4085    ? FatType::fat12
                : clusters < 65525 ? FatType::fat16
                                   : FatType::fat32;
  if (layout.type == FatType::fat32) {
    if (root_entries != 0) return bad("a FAT32 file system with a fixed root directory");
    layout.root_cluster = littleEndian(sector, 44, 4);
    if (!layout.isCluster(layout.root_cluster)) return bad("its root directory is not a cluster");
  } else if (root_entries == 0) {
    return bad("it has no root directory");
  }
  // Cluster numbers start at 2, so the FAT holds two more entries than there are clusters.
  if ((clusters + 2) * layout.entryBits() / 8 > layout.fat_bytes)
    return bad("its FAT is too small");
  return layout;
}

std::uint32_t fatEntry(const FatLayout& layout, std::string_view fat, std::uint32_t cluster) {
  switch (layout.type) {
    case FatType::fat12: {
      // Two entries share three bytes: cluster 4 is the low 12 bits at byte 6, cluster 5 the high
      // 12 bits at byte 7.
      const std::uint32_t pair = littleEndian(fat, cluster + cluster / 2, 2);
      const std::uint32_t value = cluster % 2 ? pair >> 4 : pair & 0xFFF;
      // Bad-cluster and end marks both become one value that is no cluster, so a chain stops
      // there.
      return value >= 0xFF7 ? 0x0FFFFFFF : value;
    }
    case FatType::fat16: {
      const std::uint32_t value = littleEndian(fat, std::size_t{cluster} * 2, 2);
      return value >= 0xFFF7 ? 0x0FFFFFFF : value;
    }
    // The top four bits are reserved. End marks need no mapping: they lie above the highest
    // cluster number readFatLayout admits.
    case FatType::fat32: return littleEndian(fat, std::size_t{cluster} * 4, 4) & 0x0FFFFFFF;
  }
  return 0;
}

bool DirectoryEntry::answersTo(std::string_view name) const {
  // The test for an empty long name keeps an empty `name` from matching entries that have none.
  return dos::sameIgnoringCase(short_name, name) ||
         (!long_name.empty() && dos::sameIgnoringCase(long_name, name));
}

// Needs the directory's clusters joined in order, since a long name may run across two of them.
std::vector<DirectoryEntry> parseDirectory(std::string_view bytes, FatType type) {
  std::vector<DirectoryEntry> entries;
  std::u16string long_name;
  for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
    const std::string_view entry = bytes.substr(at, kEntryBytes);
    const auto first = static_cast<unsigned char>(entry[0]);
    const unsigned attributes = static_cast<unsigned char>(entry[11]);
    // A zero first byte ends the directory, whatever follows it.
    if (first == 0) break;
    if (first == 0xE5) {
      // Name parts before a deleted entry must not pass to the next file.
      long_name.clear();
      continue;
    }
    if ((attributes & 0x3F) == kLongName) {
      // The parts come last first: each one goes in front.
      if (first & 0x40) long_name.clear();
      // A part with "tail.txt" read first and one with "long name " after it join as "long name
      // tail.txt".
      long_name = longNamePart(entry) + long_name;
      continue;
    }
    // Emptied even when the entry is skipped below, so its name cannot stick to the next one.
    const std::u16string name = std::exchange(long_name, {});
    if (attributes & kVolumeLabel) continue;
    DirectoryEntry parsed;
    parsed.short_name = shortName(entry);
    if (parsed.short_name == "." || parsed.short_name == "..") continue;
    for (const char16_t code : name) appendUtf8(parsed.long_name, code);
    parsed.is_directory = (attributes & kDirectory) != 0;
    parsed.first_cluster = littleEndian(entry, 26, 2);
    // Only FAT32 keeps the upper half here: 1 above and 2 below give cluster 65,538.
    if (type == FatType::fat32) parsed.first_cluster |= littleEndian(entry, 20, 2) << 16;
    parsed.size_bytes = littleEndian(entry, 28, 4);
    entries.push_back(parsed);
  }
  return entries;
}

}  // namespace rotela::image
