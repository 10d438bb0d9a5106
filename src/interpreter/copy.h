// What a COPY command line asks for: its sources, its destination and how each
// is read or written.
#pragma once

#include <vector>

#include "interpreter/command_parser.h"

namespace rotela::interpreter {

/// How COPY treats a file. An ASCII source ends at its first Ctrl-Z; an ASCII
/// destination gets a Ctrl-Z at its end. Binary files are taken byte for byte.
enum class CopyMode { ascii, binary };

struct CopyFile {
  dos::Text name;  ///< the DOS name as written; empty for a destination left out
  CopyMode mode = CopyMode::binary;
  bool operator==(const CopyFile&) const = default;
};

struct CopyPlan {
  std::vector<CopyFile> sources{};
  CopyFile destination{};
  bool joined = false;  ///< several sources joined with "+"
  dos::Text error{};    ///< the message for a line COPY cannot take; empty when valid
};

/// Reads COPY's words the DOS way. The first name and those after a "+" are
/// sources, the next name the destination. "/A" and "/B" apply to the name
/// just before them and to every later one up to the next switch; a file
/// without one is binary, unless sources are joined, when ASCII is the default.
/// "/V", "/Y" and "/-Y" are taken and change nothing.
[[nodiscard]] CopyPlan planCopy(const std::vector<Word>& words);

}  // namespace rotela::interpreter
