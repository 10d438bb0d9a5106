// The listing file that PKUNZIP -V writes and the catalogue reader reads: the
// columns and limits that both sides keep, in one place.
#pragma once

#include <cstddef>
#include <string_view>

namespace rotela {

/// The column (from 1) where a member line shows the member's name.
inline constexpr std::size_t kNameColumn = 62;
/// The width of a member line's size fields; the size is in columns 1 to 7.
inline constexpr std::size_t kSizeColumns = 7;
/// The longest line the reader takes (a longer one raises illegal_function_call and would stop
/// every run there); the tool cuts the comment line and member lines to it.
inline constexpr std::size_t kMaxLineBytes = 32766;
/// What marks the comment line, in any case; no other line may hold it.
inline constexpr std::string_view kCommentMarker = "SEARCHING ZIP:";

}  // namespace rotela
