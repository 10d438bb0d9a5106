// The checks of a whole archive of logos, member by member, as Windows and
// rotela will meet it. Members are read one at a time, and only those small
// enough to be logos.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "logo/logo_archive.h"

namespace rotela::logo {

struct MemberProblem {
  std::string member;  ///< the member's name as stored
  std::string problem;
};

/// Hands every problem of `archive` to `report`, in member order: what the
/// next runs make of it (a member they skip, and why; one they would install
/// from another member; one PKUNZIP cannot extract), each logo's own
/// (logoProblems), and, with `pieces_bytes` (WIN.CNF and VGALOGO.LGO
/// together), a WIN.COM larger than layout::kMaxWinComBytes. Gives the number of
/// members checked (folders are not).
std::uint64_t checkArchive(const LogoArchive& archive, std::optional<std::size_t> pieces_bytes,
                           const std::function<void(const MemberProblem&)>& report);

/// The problem of a logo of `logo_bytes` joined to pieces of `pieces_bytes`, or empty.
[[nodiscard]] std::string winComProblem(std::size_t pieces_bytes, std::size_t logo_bytes);

}  // namespace rotela::logo
