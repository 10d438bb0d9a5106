#include "logo/archive_check.h"

#include "archive/member_name.h"
#include "logo/catalogue_view.h"
#include "logo/drive_files.h"
#include "logo/image.h"
#include "logo/logo_check.h"

namespace rotela::logo {

std::string winComProblem(std::size_t pieces_bytes, std::size_t logo_bytes) {
  if (pieces_bytes + logo_bytes <= kMaxWinComBytes) return {};
  return "WIN.CNF + VGALOGO.LGO + this logo make " + withCommas(pieces_bytes + logo_bytes) +
         " bytes, more than the " + withCommas(kMaxWinComBytes) + " a WIN.COM may have";
}

std::vector<MemberProblem> archiveProblems(const LogoArchive& archive, std::string_view archive_name,
                                           std::optional<std::size_t> pieces_bytes) {
  std::vector<MemberProblem> problems;
  const CatalogueView view = viewCatalogue(archive_name, archive.listed(), archive.comment);
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    const std::string& name = archive.members[i].name;
    auto report = [&](const std::string& problem) { problems.push_back({name, problem}); };
    if (archive::isFolderName(name)) continue;
    if (!archive.refused[i].empty()) {
      report(archive.refused[i]);  // none of its own checks can be made
      continue;
    }
    for (const std::string& problem : logoProblems(archive.bytes[i])) report(problem);
    const std::string name_problem = nameProblem(name);
    if (!name_problem.empty()) report(name_problem);
    for (std::size_t j = 0; j < i; ++j) {
      if (archive::sameMemberName(archive.members[j].name, name)) {
        report("its name differs only in case from " + archive.members[j].name +
               ", so one of them is never installed");
        break;
      }
    }
    const CatalogueEntry& entry = view.entries[i];
    if (entry.usable_name && archive.bytes[i].size() <= kMaxLogoBytes && !entry.taken) {
      report("beyond the 50 logos that rotela takes from an archive: it is never installed");
    }
    // A logo too large for the archive's limit is skipped before WIN.COM is built.
    if (pieces_bytes && archive.bytes[i].size() <= kMaxLogoBytes) {
      const std::string win_com = winComProblem(*pieces_bytes, archive.bytes[i].size());
      if (!win_com.empty()) report(win_com);
    }
  }
  return problems;
}

}  // namespace rotela::logo
