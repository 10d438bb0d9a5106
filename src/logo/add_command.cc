// rotela-logo add RLE.ZIP PICTURE... [--name NAME] [--replace] [--fill] [--blocks | --smooth]
//                [--palette adaptive]
#include <cstdio>
#include <functional>

#include "archive/member_name.h"
#include "logo/archive_update.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_session.h"
#include "logo/file_io.h"
#include "logo/logo_check.h"
#include "logo/logo_maker.h"
#include "logo/logo_names.h"
#include "logo/options.h"
#include "logo/picture_options.h"
#include "posix/refusal.h"

namespace rotela::logo {

namespace {

// A logo made (or taken) before the archive is locked, so that a run waits
// no longer than the archive's own change.
struct Prepared {
  // The path as the user gave it; prepare reads the file from it and also passes it to the
  // decoder.
  std::string picture;
  // The base of the logo's name, without an extension; runAdd appends ".RLE" to it or hands it to
  // freeLogoName.
  std::string stem;
  std::string bytes;
  // Makes the report line once the final name is known. That name depends on the archive's
  // members, which are not read until the drive is open.
  std::function<std::string(const std::string& name)> describe;
};

// Reads the picture at once and settles the bytes to store. A file in which logoProblems finds
// nothing is kept byte for byte; anything else is decoded and made into a logo with `options`.
Prepared prepare(const std::string& picture, const MakeOptions& options) {
  Prepared prepared{picture, logoStemFor(picture), readHostFile(picture), {}};
  if (logoProblems(prepared.bytes).empty()) {
    const std::size_t size = prepared.bytes.size();
    prepared.describe = [size](const std::string& name) {
      return name + ": taken as it is, " + withCommas(size) + " bytes";
    };
    return prepared;
  }
  // The decoder still needs the file's own bytes here, so this comes before the next line
  // overwrites them.
  const MadeLogo made = makeLogo(decodePicture(prepared.bytes, picture), options, picture);
  prepared.bytes = made.bytes;
  // Captured by value, because describe is called after this function has returned and `made` is
  // gone.
  prepared.describe = [made](const std::string& name) { return describeMade(name, made); };
  return prepared;
}

}  // namespace

// Checks the arguments and prepares every picture first, then names the logos against the
// archive's members, collects one ArchiveEdit and writes it in a single step. A picture that fails
// therefore stops the command before the archive is opened.
int runAdd(const Arguments& args) {
  const ParsedArguments parsed = parsePictureArguments(args, {"--replace"}, {"--name"});
  if (parsed.operands.size() < 2) throw usageError("add needs an archive and at least one picture");
  const auto wanted = parsed.values.find("--name");
  if (wanted != parsed.values.end() && parsed.operands.size() > 2) {
    throw usageError("--name names one logo; without it each picture gives a name of its own");
  }
  const std::optional<std::string> chosen =
      wanted == parsed.values.end() ? std::nullopt : std::optional(chosenLogoName(wanted->second));
  const bool replace = parsed.has("--replace");
  const MakeOptions options = makeOptionsOf(parsed);
  const std::string& argument = parsed.operands[0];
  std::vector<Prepared> logos;
  for (std::size_t i = 1; i < parsed.operands.size(); ++i) {
    logos.push_back(prepare(parsed.operands[i], options));
  }

  return editOnDrive(argument, [&](bool on_image) {
    const ArchivePlace place = archivePlaceForEdit(argument, on_image);
    // Stays null for an archive that does not exist yet. The count is then 0 and `members` stays
    // empty, so the replacing branch below, which uses `old`, cannot be reached.
    std::unique_ptr<LogoArchive> old;
    if (place.exists) old = std::make_unique<LogoArchive>(place);
    TakenNames taken;
    MemberFinder members;
    const std::uint64_t count = old ? old->memberCount() : 0;
    for (std::uint64_t index = 0; index < count; ++index) {
      const dos::Text name = old->member(index).name;
      taken.add(name);
      members.add(index, name);
    }
    ArchiveEdit edit;
    std::vector<std::string> reports;
    for (const Prepared& logo : logos) {
      const std::string first = chosen ? *chosen : logo.stem + ".RLE";
      const std::optional<std::uint64_t> same = members.firstNamed(first);
      std::string report;
      // A member is replaced at most once in a run. With --replace and two pictures of the stem
      // SUN, the first takes the place of SUN.RLE and the second goes on to get a free name.
      if (replace && same && !edit.replaced.count(*same)) {
        const MemberRecord was = old->member(*same);
        edit.replaced[*same] = {was.name, logo.bytes};
        report = logo.describe(was.name) + " (replaced the " + was.name + " of " +
                 withCommas(was.size_bytes) + " bytes)";
      } else if (chosen && taken.has(first)) {
        throw posix::Refusal(first + " is taken in " + place.shown +
                             ": give --replace to replace it, or another --name; nothing changed");
      } else {
        const std::string name = chosen ? first : freeLogoName(logo.stem, taken);
        report = logo.describe(name);
        if (name != first) report += " (" + first + " is taken in " + place.shown + ")";
        edit.added.push_back({name, logo.bytes});
        // Counts as taken for the pictures that follow, so two of one stem do not end up under one
        // name.
        taken.add(name);
      }
      reports.push_back(report);
    }
    writeEdit(place, old.get(), edit);
    // Printed only after writeEdit has returned, so a refused write reports no logo as added.
    for (const std::string& report : reports) std::printf("%s\n", report.c_str());
    return 0;
  });
}

}  // namespace rotela::logo
