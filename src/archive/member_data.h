// Decoding a member's compressed data: each method PKUNZIP reads, fed from
// the archive piece by piece and handed out piece by piece, so that memory
// stays bounded by the method's dictionary whatever size the member claims.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace rotela::archive {

/// The compressed data, in order: each call gives the next piece, an empty
/// one once the data has ended.
using DataPieces = std::function<std::string_view()>;
/// Takes the decoded bytes, in order.
using DataSink = std::function<void(std::string_view)>;

/// What is wrong with compressed data that cannot be decoded.
enum class DataFault { damaged, cut_short };

/// Thrown by a decoder for data it cannot decode.
struct DataError {
  DataFault fault;
};

/// The methods that decodesMethod takes, as a refusal names them.
inline constexpr std::string_view kMethodsExtracted =
    "Stored, Shrunk, Reduced, Imploded, Deflated and BZip2";

/// Whether PKUNZIP decodes `method`: stored, shrunk, reduced (factors 1 to 4),
/// imploded, deflated or BZip2.
[[nodiscard]] bool decodesMethod(std::uint16_t method);

/// Decodes data compressed with `method` (one that decodesMethod takes) into
/// `sink`. `flags` are the member's general-purpose flags (Implode's dictionary
/// and trees); `size_bytes` is the size its directory states, where Reduce and
/// Implode end, since their data has no end mark. Throws DataError; what
/// `sink` had before then is not to be kept.
void decodeMemberData(std::uint16_t method, std::uint16_t flags, std::uint64_t size_bytes,
                      const DataPieces& in, const DataSink& sink);

/// Shrink (method 1): LZW codes of 9 to 13 bits with partial clearing, up to
/// the data's end.
void unshrink(const DataPieces& in, const DataSink& sink);
/// Reduce with `factor` 1 to 4 (methods 2 to 5): follower sets, then runs
/// expanded from a 4 KiB window; `size_bytes` of output.
void unreduce(int factor, std::uint64_t size_bytes, const DataPieces& in, const DataSink& sink);
/// Implode (method 6): a 4 or 8 KiB dictionary and 2 or 3 Shannon-Fano trees,
/// as general-purpose flag bits 1 and 2 say; `size_bytes` of output.
void explode(std::uint16_t flags, std::uint64_t size_bytes, const DataPieces& in,
             const DataSink& sink);
/// Deflate (method 8), through zlib, up to the end the data marks.
void inflateData(const DataPieces& in, const DataSink& sink);
/// BZip2 (method 12), through libbz2, up to the end of its last stream.
void bunzip2Data(const DataPieces& in, const DataSink& sink);

}  // namespace rotela::archive
