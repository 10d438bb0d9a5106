// Fuzzes what an image drive reads from a disk before it trusts it: the
// container's kind, the FAT layout of a boot sector, FAT entries, directory
// entries and a journal. Any bytes give a layout that stays inside its
// volume, or a refusal; nothing reads outside what it was given.
#include <cstdint>
#include <string>
#include <string_view>

#include "image/container_format.h"
#include "image/fat_layout.h"
#include "image/journal.h"
#include "posix/refusal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rotela::image;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ContainerLayout container =
      classifyContainer(bytes, bytes.substr(bytes.size() > 512 ? bytes.size() - 512 : 0), size);
  if (isRawKind(container.container) && container.data_offset + container.disk_bytes > size)
    __builtin_trap();
  (void)parseJournal(bytes);
  if (size < 512) return 0;
  try {
    const FatLayout layout = readFatLayout(bytes.substr(0, 512), "fuzz");
    if (layout.data_offset >= layout.volume_bytes || layout.clusters == 0) __builtin_trap();
    // A FAT of its stated size, as far as the input fills it.
    if (layout.fat_bytes <= (1u << 20)) {
      std::string fat = bytes.substr(512);
      fat.resize(layout.fat_bytes, '\0');
      for (std::uint32_t cluster = 2; cluster < layout.clusters + 2 && cluster < 70000; ++cluster)
        (void)fatEntry(layout, fat, cluster);
    }
    for (const DirectoryEntry& entry : parseDirectory(bytes.substr(512), layout.type))
      (void)entry.answersTo("WIN.COM");
  } catch (const rotela::posix::Refusal&) {
  }
  return 0;
}
