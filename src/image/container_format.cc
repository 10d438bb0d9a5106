/*
 * Decides what kind of disk image a file is by testing its bytes in a fixed order, from formats
 * with a signature to HDI, which has none, and calls whatever is left raw. For the raw kinds the
 * result also says where the disk starts and how long it is; the others carry zeros and are
 * reached through the driver that qemuFormat names. The remaining functions map the kind to a
 * driver, a display name or a reason to turn the image away. Nothing here does I/O or keeps state.
 */
#include "image/container_format.h"

namespace rotela::image {
namespace {

constexpr std::uint64_t kVhdFooterBytes = 512;
constexpr std::uint64_t kHdxHeaderBytes = 40;
constexpr std::string_view kHdxSignature("\x59\x54\x44\x44\x20\xa8\x78\xd7", 8);

// Does no bounds check, so a caller must know that `at + length` lies within the view. The cast
// keeps bytes from 0x80 up from being sign-extended over the value.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Starts from the last byte, the most significant: 00 02 00 00 gives 0x200, that is 512.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint64_t value = 0;
  for (int i = length - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// substr clamps to the view's end, so a view shorter than the prefix compares unequal instead of
// throwing.
bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// 86Box's HDI has no magic number: its header is eight little-endian words
// (zero, a type, the header's size, the data's size, the sector size and the
// geometry), and the data's size is the geometry's.
bool isHdi(std::string_view head, std::uint64_t size_bytes, std::uint64_t& header_bytes) {
  // The size test covers the reads below, up to byte 511.
  if (head.size() < 512 || littleEndian(head, 0, 4) != 0) return false;
  if (static_cast<unsigned char>(head[510]) == 0x55 &&
      static_cast<unsigned char>(head[511]) == 0xAA)
    return false;  // a boot sector or an MBR: a raw disk
  // Set before the checks are done, so it means something only when the function returns true.
  header_bytes = littleEndian(head, 8, 4);
  const std::uint64_t data = littleEndian(head, 12, 4);
  const std::uint64_t sector = littleEndian(head, 16, 4);
  // For example 512 * 17 * 4 * 615 is 21,411,840, which must equal the data's size; with a
  // 4,096-byte header the file then needs at least 21,415,936 bytes.
  const std::uint64_t geometry =
      sector * littleEndian(head, 20, 4) * littleEndian(head, 24, 4) * littleEndian(head, 28, 4);
  return header_bytes >= 512 && header_bytes % 512 == 0 && sector == 512 && data != 0 &&
         data == geometry && header_bytes + data <= size_bytes;
}

}  // namespace

ContainerLayout classifyContainer(std::string_view head, std::string_view tail,
                                  std::uint64_t size_bytes) {
  const auto other = [](Container container) { return ContainerLayout{container, 0, 0}; };
  // Version 1 is the old format; any other version goes to the qcow2 driver.
  if (startsWith(head, "QFI\xfb") && head.size() >= 8) {
    return other(bigEndian(head, 4, 4) == 1 ? Container::qcow : Container::qcow2);
  }
  // VirtualBox writes a text line first and its magic number at 0x40.
  if (head.size() >= 0x44 && head.substr(0x40, 4) == std::string_view("\x7f\x10\xda\xbe", 4)) {
    return other(Container::vdi);
  }
  if (startsWith(head, "KDMV") || startsWith(head, "# Disk DescriptorFile")) {
    return other(Container::vmdk);
  }
  if (startsWith(head, "Bochs Virtual HD Image")) return other(Container::bochs);
  if (startsWith(head, std::string_view("\xce\x8a\x46\x02", 4)))
    return other(Container::bochs_sparse);
  // The size test also keeps the subtraction for `room` from wrapping below zero.
  if (startsWith(head, kHdxSignature) && size_bytes >= kHdxHeaderBytes) {
    const std::uint64_t data = littleEndian(head, 8, 8);
    const std::uint64_t room = size_bytes - kHdxHeaderBytes;
    // The header's size counts only when it is set and fits. In a file of 10,280 bytes `room` is
    // 10,240: a stated 8,192 is kept, while 0 or 20,000 gives 10,240.
    return {Container::hdx, kHdxHeaderBytes, data != 0 && data < room ? data : room};
  }
  // A dynamic VHD starts with a copy of its footer; every VHD ends in one.
  const bool copy_first = startsWith(head, "conectix");
  const std::string_view footer = copy_first ? head : tail;
  // The type read below is at bytes 60 to 63, hence the 64.
  if (size_bytes >= kVhdFooterBytes && footer.size() >= 64 && startsWith(footer, "conectix")) {
    switch (bigEndian(footer, 60, 4)) {
      case 2:
        // The disk is all but the footer: a file of 10,486,272 bytes holds a disk of 10,485,760.
        if (!copy_first) return {Container::fixed_vhd, 0, size_bytes - kVhdFooterBytes};
        return other(Container::dynamic_vhd);
      case 4: return other(Container::differencing_vhd);
      default: return other(Container::dynamic_vhd);
    }
  }
  // Comes after the signatures because it rests on plausible numbers alone.
  if (std::uint64_t header = 0; isHdi(head, size_bytes, header)) {
    return {Container::hdi, header, littleEndian(head, 12, 4)};
  }
  // An unknown format lands here too; no input is an error at this point.
  return {Container::raw, 0, size_bytes};
}

bool isRawKind(Container container) { return qemuFormat(container).empty(); }

std::string_view qemuFormat(Container container) {
  switch (container) {
    case Container::raw:
    case Container::fixed_vhd:
    case Container::hdi:
    case Container::hdx:
    // Empty like the raw kinds, so isRawKind is true for it. Callers must therefore ask refusal
    // first, as DiskImage does before it opens the volume.
    case Container::bochs_sparse: return "";
    case Container::dynamic_vhd:
    case Container::differencing_vhd: return "vpc";
    case Container::qcow: return "qcow";
    case Container::qcow2: return "qcow2";
    case Container::vdi: return "vdi";
    case Container::vmdk: return "vmdk";
    case Container::bochs: return "bochs";
  }
  return "";
}

std::string_view containerName(Container container) {
  // With no default, a compiler that warns of unhandled enumerators points here when a container
  // is added.
  switch (container) {
    case Container::raw: return "raw";
    case Container::fixed_vhd: return "fixed VHD";
    case Container::hdi: return "HDI";
    case Container::hdx: return "HDX";
    case Container::dynamic_vhd: return "dynamic VHD";
    case Container::differencing_vhd: return "differencing VHD";
    case Container::qcow: return "qcow";
    case Container::qcow2: return "qcow2";
    case Container::vdi: return "VDI";
    case Container::vmdk: return "VMDK";
    case Container::bochs: return "Bochs growing";
    case Container::bochs_sparse: return "Bochs sparse";
  }
  return "";
}

// `to_write` matters only for the growing Bochs image. DiskImage passes true even for a plain read
// when a journal has to be rolled back. A new container counts as usable unless it gets a case
// here.
std::string refusal(Container container, std::string_view image_path, bool to_write) {
  const std::string path(image_path);
  switch (container) {
    case Container::differencing_vhd:
      // QEMU's VHD driver takes every non-fixed VHD for a dynamic one: it
      // would read zeros wherever the parent holds the data.
      return path +
             " is a differencing VHD, which QEMU's VHD driver reads without its parent, so "
             "Rotela can neither read nor change it safely; merge it into its parent first "
             "(in 86Box or VirtualBox), or point the drive at the parent with the emulator stopped";
    case Container::bochs_sparse:
      return path +
             " is a Bochs sparse image, which QEMU's tools cannot read; turn it into a flat "
             "image with bximage (-func=convert -imgmode=flat)";
    case Container::bochs:
      if (!to_write) return "";
      return path +
             " is a Bochs growing image, which QEMU's Bochs driver only reads, so Rotela "
             "leaves it as it is; turn it into a flat image with bximage (-func=convert "
             "-imgmode=flat) to rotate its logo";
    default: return "";
  }
}

}  // namespace rotela::image
