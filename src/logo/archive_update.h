// Adding logos to an archive of logos, or replacing members of their names.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rotela::logo {

/// Adds each (name, bytes) to the ZIP archive in host file `path`, replacing
/// a member of that name in any case. The comment and every other member stay
/// as they are; the new archive is written beside the old and put in its place
/// only when whole. Where there is no archive yet, one of these members is
/// made the same way. Raises LogoError.
void addMembers(const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace rotela::logo
