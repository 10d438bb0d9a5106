/*
 * Picks the decoder for a member's compression method and holds the two simplest ones, the plain
 * copy and the zlib inflater. Both pull pieces from `in` until they are done and push what they
 * make to `sink` at once, so neither holds a whole member.
 */
#include "archive/member_data.h"

#include <zlib.h>

#include <new>

namespace rotela::archive {
namespace {

enum Method : std::uint16_t {
  kStored = 0,
  kShrunk = 1,
  kReducedFirst = 2,
  kReducedLast = 5,
  kImploded = 6,
  kDeflated = 8,
  kBZip2 = 12,
};

void copyStored(const DataPieces& in, const DataSink& sink) {
  for (std::string_view piece = in(); !piece.empty(); piece = in()) sink(piece);
}

}  // namespace

bool decodesMethod(std::uint16_t method) {
  return method == kStored || method == kShrunk ||
         (method >= kReducedFirst && method <= kReducedLast) || method == kImploded ||
         method == kDeflated || method == kBZip2;
}

// Call only with a method that decodesMethod takes: any number without a case of its own falls to
// unreduce.
void decodeMemberData(std::uint16_t method, std::uint16_t flags, std::uint64_t size_bytes,
                      const DataPieces& in, const DataSink& sink) {
  switch (method) {
    case kStored: return copyStored(in, sink);
    case kShrunk: return unshrink(in, sink);
    case kImploded: return explode(flags, size_bytes, in, sink);
    case kDeflated: return inflateData(in, sink);
    case kBZip2: return bunzip2Data(in, sink);
    // Methods 2 to 5 become factors 1 to 4: method 4 gives 4 - 2 + 1 = 3.
    default: return unreduce(method - kReducedFirst + 1, size_bytes, in, sink);
  }
}

void inflateData(const DataPieces& in, const DataSink& sink) {
  z_stream stream{};
  // Negative window bits tell zlib that the data is raw Deflate, without a zlib header or
  // checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  // Frees zlib's state on every way out, also when `in`, `sink` or a DataError throws.
  struct Ender {
    z_stream& stream;
    ~Ender() { inflateEnd(&stream); }
  } ender{stream};
  char buffer[64 * 1024];
  // Deflate data ends itself: what follows its end is no concern of this member.
  for (;;) {
    const std::string_view piece = in();
    if (piece.empty()) throw DataError{DataFault::cut_short};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    while (stream.avail_in > 0) {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      const int result = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR is no damage: zlib reports with it that a call could make no progress.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        throw DataError{DataFault::damaged};
      }
      const std::size_t made = sizeof buffer - stream.avail_out;
      if (made > 0) sink(std::string_view(buffer, made));
      if (result == Z_STREAM_END) return;
      if (result == Z_BUF_ERROR && made == 0) break;
    }
  }
}

}  // namespace rotela::archive
