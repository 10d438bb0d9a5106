// BZip2 through libbz2, up to the end its stream marks.
#include <bzlib.h>

#include <new>

#include "archive/member_data.h"

namespace rotela::archive {

void bunzip2Data(const DataPieces& in, const DataSink& sink) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) throw std::bad_alloc();
  struct Ender {
    bz_stream& stream;
    ~Ender() { BZ2_bzDecompressEnd(&stream); }
  } ender{stream};
  char buffer[64 * 1024];
  for (;;) {
    if (stream.avail_in == 0) {
      const std::string_view piece = in();
      if (piece.empty()) throw DataError{DataFault::cut_short};
      stream.next_in = const_cast<char*>(piece.data());
      stream.avail_in = static_cast<unsigned>(piece.size());
    }
    const unsigned before = stream.avail_in;
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    const int result = BZ2_bzDecompress(&stream);
    if (result != BZ_OK && result != BZ_STREAM_END) throw DataError{DataFault::damaged};
    const std::size_t made = sizeof buffer - stream.avail_out;
    if (made > 0) sink(std::string_view(buffer, made));
    // The stream ends itself: what follows its end is no concern of this member.
    if (result == BZ_STREAM_END) return;
    if (made == 0 && stream.avail_in == before) throw DataError{DataFault::damaged};
  }
}

}  // namespace rotela::archive
