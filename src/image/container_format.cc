#include "image/container_format.h"

namespace rotela::image {
namespace {

constexpr std::uint64_t kVhdFooterBytes = 512;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

Container classifyContainer(std::string_view head, std::string_view tail,
                            std::uint64_t size_bytes) {
  if (startsWith(head, "QFI\xfb")) return Container::qcow;
  // VirtualBox writes a text line first and its magic number at 0x40.
  if (head.size() >= 0x44 && head.substr(0x40, 4) == std::string_view("\x7f\x10\xda\xbe", 4)) {
    return Container::vdi;
  }
  if (startsWith(head, "KDMV") || startsWith(head, "# Disk DescriptorFile")) {
    return Container::vmdk;
  }
  // A dynamic VHD starts with a copy of its footer; every VHD ends in one.
  const bool copy_first = startsWith(head, "conectix");
  const std::string_view footer = copy_first ? head : tail;
  if (size_bytes >= kVhdFooterBytes && footer.size() >= 64 && startsWith(footer, "conectix")) {
    switch (bigEndian32(footer, 60)) {
      case 2: return copy_first ? Container::dynamic_vhd : Container::fixed_vhd;
      case 4: return Container::differencing_vhd;
      default: return Container::dynamic_vhd;
    }
  }
  return Container::raw;
}

std::uint64_t diskBytes(Container container, std::uint64_t size_bytes) {
  return container == Container::fixed_vhd ? size_bytes - kVhdFooterBytes : size_bytes;
}

std::string refusal(Container container, std::string_view image_path) {
  const std::string path(image_path);
  const auto convert = [&](std::string_view format, std::string_view from) {
    return path + " is a " + std::string(format) +
           " image, which Rotela cannot change in place; turn it into a raw image first, "
           "for instance with: qemu-img convert -f " +
           std::string(from) + " -O raw " + path + " win31.img";
  };
  switch (container) {
    case Container::raw:
    case Container::fixed_vhd: return "";
    case Container::dynamic_vhd: return convert("dynamic VHD", "vpc");
    case Container::differencing_vhd: return convert("differencing VHD", "vpc");
    case Container::qcow: return convert("qcow2", "qcow2");
    case Container::vdi: return convert("VDI", "vdi");
    case Container::vmdk: return convert("VMDK", "vmdk");
  }
  return "";
}

}  // namespace rotela::image
