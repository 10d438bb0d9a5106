// The listing file that PKUNZIP -V writes and the catalogue reader reads: the
// columns and limits that both sides keep, in one place.
#pragma once

#include <cstddef>
#include <string_view>

namespace rotela::listing {

/// The column (from 1) where a member line shows the member's name.
inline constexpr std::size_t kNameColumn = 62;
/// The width of a member line's size fields; the size is in columns 1 to 7.
inline constexpr std::size_t kSizeColumns = 7;
/// The longest line the reader takes (a longer one raises illegal_function_call and would stop
/// every run there); the tool cuts the comment line and member lines to it.
inline constexpr std::size_t kMaxLineBytes = 32766;
/// What marks the comment line, in any case; no other line may hold it.
inline constexpr std::string_view kCommentMarker = "SEARCHING ZIP:";

/// The column where a member line's method name starts: one word, up to the
/// next blank.
inline constexpr std::size_t kMethodColumn = 10;
/// The column just before the name: "*" for an encrypted member, else a blank.
inline constexpr std::size_t kEncryptedColumn = 61;
inline constexpr char kEncryptedMark = '*';

/// A method as a member line names it, and the name a message gives it.
struct ListedMethod {
  std::string_view listed;
  std::string_view full;
  bool extracted;  ///< whether PKUNZIP extracts members of it
};

/// The methods the listing names. The rotation skips a member whose method is
/// listed here as not extracted, or is a number ("#N") of one this table does
/// not know; a blank method field (another tool's listing) is taken.
inline constexpr ListedMethod kListedMethods[] = {
    {"Stored", "Stored", true},      {"Shrunk", "Shrunk", true},
    {"Reduced1", "Reduced1", true},  {"Reduced2", "Reduced2", true},
    {"Reduced3", "Reduced3", true},  {"Reduced4", "Reduced4", true},
    {"Imploded", "Imploded", true},  {"Deflated", "Deflated", true},
    {"BZip2", "BZip2", true},        {"Defl64", "Deflate64", false},
    {"LZMA", "LZMA", false},         {"Zstd", "Zstandard", false},
    {"XZ", "XZ", false},             {"PPMd", "PPMd", false},
};

}  // namespace rotela::listing
