// What kind of disk image a file is, from its first and last bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rotela::image {

enum class Container { raw, fixed_vhd, dynamic_vhd, differencing_vhd, qcow, vdi, vmdk };

/// The container of an image of `size_bytes` whose first bytes are `head` (at
/// least 512 where the file has them) and whose last 512 bytes are `tail`.
[[nodiscard]] Container classifyContainer(std::string_view head, std::string_view tail,
                                          std::uint64_t size_bytes);

/// The bytes of a raw disk that a container holds: all of a raw image, all but
/// the 512-byte footer of a fixed VHD.
[[nodiscard]] std::uint64_t diskBytes(Container container, std::uint64_t size_bytes);

/// Why an image in `container` cannot be used, with how to turn it into a raw
/// one; empty for the containers that are read as they are.
[[nodiscard]] std::string refusal(Container container, std::string_view image_path);

}  // namespace rotela::image
