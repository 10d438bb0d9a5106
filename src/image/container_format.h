// What kind of disk image a file is, from its first and last bytes, and how
// its disk is reached: the raw kinds straight in the file, the others through
// QEMU's block drivers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rotela::image {

enum class Container {
  raw,               ///< the disk itself (a floppy, a superfloppy, an MBR disk; Bochs' flat)
  fixed_vhd,         ///< raw, then a 512-byte footer
  hdi,               ///< 86Box's HDI: a header (4 KB as 86Box makes it), then raw
  hdx,               ///< 86Box's HDX: a 40-byte header, then raw
  dynamic_vhd,       ///< 86Box's default: blocks allocated as written
  differencing_vhd,  ///< a dynamic VHD over a parent
  qcow,              ///< QEMU's first copy-on-write format
  qcow2,             ///< QEMU's own, with or without a backing file
  vdi,               ///< VirtualBox
  vmdk,              ///< VMware: monolithic sparse, or a descriptor with its extents
  bochs,             ///< Bochs' growing (redolog) image
  bochs_sparse,      ///< Bochs' sparse image
};

/// Where the disk lies in a file of the raw kinds; for the others, which
/// QEMU driver reaches it.
struct ContainerLayout {
  Container container = Container::raw;
  std::uint64_t data_offset = 0;  ///< raw kinds: the disk's first byte in the file
  std::uint64_t disk_bytes = 0;   ///< raw kinds: the disk's size
};

/// The container of an image of `size_bytes` whose first bytes are `head` (at
/// least 4096 where the file has them) and whose last 512 bytes are `tail`.
[[nodiscard]] ContainerLayout classifyContainer(std::string_view head, std::string_view tail,
                                                std::uint64_t size_bytes);

/// Whether the disk lies as it is in the file, read and written with no driver.
[[nodiscard]] bool isRawKind(Container container);

/// QEMU's name for the format ("vpc", "qcow2"); empty for the raw kinds.
[[nodiscard]] std::string_view qemuFormat(Container container);

/// The container's name for messages ("dynamic VHD").
[[nodiscard]] std::string_view containerName(Container container);

/// Why an image in `container` cannot be used (to be changed when
/// `to_write`), with what to do; empty when it can.
[[nodiscard]] std::string refusal(Container container, std::string_view image_path, bool to_write);

}  // namespace rotela::image
