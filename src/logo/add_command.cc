// rotela-logo add RLE.ZIP PICTURE... [--fill] [--palette adaptive]
#include <cstdio>

#include "logo/archive_update.h"
#include "logo/bmp.h"
#include "logo/commands.h"
#include "logo/file_io.h"
#include "logo/logo_check.h"
#include "logo/logo_maker.h"
#include "logo/options.h"

namespace rotela::logo {

MakeOptions makeOptionsOf(const ParsedArguments& parsed);

int runAdd(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {"--fill"}, {"--palette"});
  if (parsed.operands.size() < 2) throw UsageError("add needs an archive and at least one picture");
  const MakeOptions options = makeOptionsOf(parsed);
  const std::string& archive = parsed.operands[0];
  std::vector<std::pair<std::string, std::string>> members;
  std::vector<std::string> reports;
  for (std::size_t i = 1; i < parsed.operands.size(); ++i) {
    const std::string& picture = parsed.operands[i];
    const std::string name = logoNameFor(picture);
    std::string bytes = readHostFile(picture);
    if (logoProblems(bytes).empty()) {
      reports.push_back(name + ": taken as it is, " + withCommas(bytes.size()) + " bytes");
    } else {
      const MadeLogo made = makeLogo(decodePicture(bytes, picture), options, picture);
      reports.push_back(describeMade(name, made));
      bytes = made.bytes;
    }
    for (auto& member : members) {
      if (member.first == name) throw LogoError(picture + ": gives the name " + name + " a second time");
    }
    members.emplace_back(name, std::move(bytes));
  }
  addMembers(archive, members);
  for (const std::string& report : reports) std::printf("%s\n", report.c_str());
  return 0;
}

}  // namespace rotela::logo
