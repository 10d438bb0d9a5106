#include "archive/zip_fields.h"

namespace rotela::archive {
namespace {

constexpr std::uint16_t kZip64Tag = 0x0001;
constexpr std::uint64_t kInZip64 = 0xFFFFFFFF;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::string_view kEndRecordSignature("PK\x05\x06", 4);

}  // namespace

std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::optional<std::string_view> extraField(std::string_view extra, std::uint16_t tag) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto length = static_cast<std::size_t>(littleEndian(extra, at + 2, 2));
    if (at + 4 + length > extra.size()) break;
    if (littleEndian(extra, at, 2) == tag) return extra.substr(at + 4, length);
    at += 4 + length;
  }
  return std::nullopt;
}

bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    std::size_t more = 0;
    if (lead < 0x80) continue;
    if ((lead & 0xE0) == 0xC0) {
      more = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3;
    } else {
      return false;
    }
    for (; more > 0; --more, ++at) {
      if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

Zip64Values zip64Values(std::string_view extra, std::uint64_t size_bytes,
                        std::uint64_t compressed_bytes) {
  Zip64Values values{size_bytes, compressed_bytes, std::nullopt};
  const std::optional<std::string_view> field = extraField(extra, kZip64Tag);
  if (!field) return values;
  std::size_t at = 0;
  const auto next = [&](std::uint64_t& value) {
    if (value != kInZip64 || at + 8 > field->size()) return;
    value = littleEndian(*field, at, 8);
    at += 8;
  };
  next(values.size_bytes);
  next(values.compressed_bytes);
  if (at + 8 <= field->size()) values.header_at = littleEndian(*field, at, 8);
  return values;
}

std::optional<std::string> endRecordComment(std::string_view tail) {
  if (tail.size() < kEndRecordBytes) return std::nullopt;
  const std::size_t at = tail.rfind(kEndRecordSignature, tail.size() - kEndRecordBytes);
  if (at == std::string_view::npos) return std::nullopt;
  const auto length = static_cast<std::size_t>(littleEndian(tail, at + 20, 2));
  if (at + kEndRecordBytes + length > tail.size()) return std::nullopt;
  return std::string(tail.substr(at + kEndRecordBytes, length));
}

}  // namespace rotela::archive
