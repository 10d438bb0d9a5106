// The checks of a whole archive of logos, member by member, as Windows and
// rotela will meet it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logo/logo_archive.h"

namespace rotela::logo {

struct MemberProblem {
  std::string member;  ///< the member's name as stored
  std::string problem;
};

/// Every problem of `archive`, in member order: each logo's own (logoProblems),
/// a name rotela cannot take, names that differ only in case, usable logos
/// beyond the 50 a run takes, and, with `pieces_bytes` (WIN.CNF and
/// VGALOGO.LGO together), a WIN.COM that would not fit 65,280 bytes.
[[nodiscard]] std::vector<MemberProblem> archiveProblems(const LogoArchive& archive,
                                                         std::string_view archive_name,
                                                         std::optional<std::size_t> pieces_bytes);

/// The problem of a logo of `logo_bytes` joined to pieces of `pieces_bytes`, or empty.
[[nodiscard]] std::string winComProblem(std::size_t pieces_bytes, std::size_t logo_bytes);

}  // namespace rotela::logo
