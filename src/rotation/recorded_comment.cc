#include "rotation/recorded_comment.h"

#include <string>

#include "dos/dos_error.h"
#include "dos/text.h"

namespace rotela::rotation {
namespace {

// The end of central directory record: its signature, disks, counts, the
// directory's size and place, then the comment's length, then the comment.
constexpr std::size_t kRecordBytes = 22;
constexpr std::size_t kCommentLengthAt = 20;
constexpr std::string_view kRecordSignature("PK\x05\x06", 4);
// Room for what PKZIP keeps besides the name: the blank before ECHO's pipe.
constexpr std::size_t kSpareBytes = 8;

}  // namespace

bool commentNames(dos::FileSystem& files, std::string_view dos_path, std::string_view name) {
  std::string tail(kRecordBytes + name.size() + kSpareBytes, '\0');
  try {
    tail.resize(files.openForReading(dos_path)->readLast(tail.data(), tail.size()));
  } catch (const dos::Failure&) {
    return false;
  }
  // The record whose comment runs exactly to the file's end.
  for (std::size_t at = tail.size() >= kRecordBytes ? tail.size() - kRecordBytes + 1 : 0;
       at-- > 0;) {
    if (std::string_view(tail).substr(at, kRecordSignature.size()) != kRecordSignature) continue;
    const auto length =
        static_cast<std::size_t>(static_cast<unsigned char>(tail[at + kCommentLengthAt]) |
                                 static_cast<unsigned char>(tail[at + kCommentLengthAt + 1]) << 8);
    if (at + kRecordBytes + length != tail.size()) continue;
    return dos::trimBoth(dos::upperCase(std::string_view(tail).substr(at + kRecordBytes))) == name;
  }
  return false;
}

}  // namespace rotela::rotation
