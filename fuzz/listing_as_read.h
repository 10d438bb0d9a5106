// What rotela's catalogue reader makes of a listing file, line by line, for a
// fuzz target whose own headers (the archive tools') cannot meet rotela's in
// one file.
#pragma once

#include <string>
#include <vector>

namespace rotela::fuzz {

struct LineAsRead {
  enum class Kind { other, comment, member };
  Kind kind = Kind::other;
  float size = 0;  ///< a member line's size field
};

struct ListingAsRead {
  std::vector<LineAsRead> lines;
  bool raised = false;  ///< the reader raised an error code on some line
};

/// Reads the listing file at `host_path` as readCatalogue does.
[[nodiscard]] ListingAsRead readListingFile(const std::string& host_path);

}  // namespace rotela::fuzz
