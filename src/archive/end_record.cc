#include "archive/end_record.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "archive/zip_fields.h"

namespace rotela::archive {
namespace {

constexpr std::size_t kRecordBytes = 22;
constexpr std::string_view kRecordSignature("PK\x05\x06", 4);
constexpr std::string_view kLocatorSignature("PK\x06\x07", 4);
constexpr std::string_view kLocalSignature("PK\x03\x04", 4);
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kScanBytes = 64 * 1024;

std::string readString(std::uint64_t at, std::size_t size, const ReadAt& read) {
  std::string bytes(size, '\0');
  bytes.resize(read(at, bytes.data(), size));
  return bytes;
}

// The record `fields` at `at` with as much of its comment as the file holds.
EndRecord recordAt(std::uint64_t at, std::string fields, std::uint64_t size_bytes,
                   const ReadAt& read) {
  EndRecord record;
  record.at = at;
  record.fields = std::move(fields);
  const std::uint64_t length = littleEndian(record.fields, 20, 2);
  const std::uint64_t room = size_bytes - at - kRecordBytes;
  record.comment =
      readString(at + kRecordBytes, static_cast<std::size_t>(std::min(length, room)), read);
  record.as_written = length == room;
  return record;
}

// Whether the record at `at` agrees with a directory in front of it.
bool agrees(std::string_view fields, std::uint64_t at, const ReadAt& read) {
  const auto field = [fields](std::size_t from, std::size_t width) {
    return littleEndian(fields, from, width);
  };
  if (field(4, 2) != 0 || field(6, 2) != 0 || field(8, 2) != field(10, 2)) return false;
  if (at >= kLocatorBytes &&
      readString(at - kLocatorBytes, kLocatorSignature.size(), read) == kLocatorSignature) {
    return true;  // the Zip64 end record, checked where it is read, holds the places
  }
  return field(16, 4) + field(12, 4) == at;
}

}  // namespace

std::optional<EndRecord> findEndRecord(std::uint64_t size_bytes, const ReadAt& read) {
  if (size_bytes < kRecordBytes) return std::nullopt;
  const std::uint64_t tail_at =
      size_bytes - std::min<std::uint64_t>(size_bytes, kEndRecordTailBytes);
  const std::string tail =
      readString(tail_at, static_cast<std::size_t>(size_bytes - tail_at), read);
  if (const std::optional<std::size_t> at = endRecordAt(tail)) {
    return recordAt(tail_at + *at, tail.substr(*at, kRecordBytes), size_bytes, read);
  }
  // Backwards through the file, a piece at a time; each piece overlaps the
  // one after it by a signature's length less one, so none is missed.
  std::uint64_t end = size_bytes - kRecordBytes + kRecordSignature.size();
  while (end >= kRecordSignature.size()) {
    const std::uint64_t from = end - std::min<std::uint64_t>(end, kScanBytes);
    const std::string piece = readString(from, static_cast<std::size_t>(end - from), read);
    if (piece.size() < end - from) return std::nullopt;
    for (std::size_t at = piece.rfind(kRecordSignature); at != std::string::npos;
         at = at == 0 ? std::string::npos : piece.rfind(kRecordSignature, at - 1)) {
      std::string fields = readString(from + at, kRecordBytes, read);
      if (fields.size() == kRecordBytes && agrees(fields, from + at, read)) {
        EndRecord record = recordAt(from + at, std::move(fields), size_bytes, read);
        record.as_written = false;  // found past what minizip would take
        return record;
      }
    }
    if (from == 0) break;
    end = from + kRecordSignature.size() - 1;
  }
  return std::nullopt;
}

bool localHeaderNames(std::uint64_t at, const std::string& name, const ReadAt& read) {
  const std::string header = readString(at, kLocalHeaderBytes, read);
  if (header.size() < kLocalHeaderBytes || !header.starts_with(kLocalSignature)) return false;
  return littleEndian(header, 26, 2) == name.size() &&
         readString(at + kLocalHeaderBytes, name.size(), read) == name;
}

}  // namespace rotela::archive
