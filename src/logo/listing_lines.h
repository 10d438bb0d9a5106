// The lines of the verbose listing that rotela's archive tool writes, for the
// catalogue view to read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <cstdint>

namespace rotela::logo {

/// What of a member its listing line shows that the catalogue reader reads.
struct ListedMember {
  std::string name;  ///< code page 437, as stored
  std::uint64_t size_bytes = 0;
};

[[nodiscard]] std::string listedMemberLine(const ListedMember& member);
[[nodiscard]] std::string listedCommentLine(std::string_view archive_name,
                                            const std::optional<std::string>& comment);

}  // namespace rotela::logo
