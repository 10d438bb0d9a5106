#include "rotation/installation.h"

#include "console/diagnostic.h"
#include "rotation/catalogue.h"
#include "rotation/file_note.h"
#include "rotation/outcome.h"
#include "rotation/recorded_comment.h"
#include "rotation/windows_files.h"

namespace rotela::rotation {
namespace {

// The whole file, or nothing when it cannot be opened or read.
std::optional<dos::Text> readWhole(dos::FileSystem& files, std::string_view dos_path) {
  try {
    const std::unique_ptr<dos::InputFile> file = files.openForReading(dos_path);
    dos::Text bytes;
    char buffer[16384];
    while (const std::size_t got = file->read(buffer, sizeof buffer)) bytes.append(buffer, got);
    return bytes;
  } catch (const dos::Failure&) {
    return std::nullopt;
  }
}

// Whether something of that name is in the current directory: a file the
// extraction would replace and the delete then remove.
bool isThere(dos::FileSystem& files, std::string_view name) {
  try {
    (void)files.openForReading(name);
    return true;
  } catch (const dos::Failure& failure) {
    return failure.code() != dos::ErrorCode::file_not_found &&
           failure.code() != dos::ErrorCode::path_not_found;
  }
}

// Says on standard error that the comment does not name the chosen logo,
// which the run relied on: PKZIP's own message went to the null device.
void noteUnrecorded(const Run& run, std::string_view archive) {
  console::diagnose("the comment of " + run.host.files.hostPathHint(archive) + " does not name " +
                    run.chosen_logo +
                    " after PKZIP -Z (a read-only archive or folder, a full disk, no room for the "
                    "pipe's file, or PKZIP stopped), so the next run does not go on past it");
}

}  // namespace

std::array<dos::Text, 3> installCommands(std::string_view chosen_logo, std::string_view logo_dir) {
  const dos::Text logo(chosen_logo);
  const dos::Text archive = dos::Text(logo_dir) + dos::Text(layout::kArchiveStem);
  return {
      "ECHO " + logo + " | PKZIP -Z " + archive + " > nul",
      "PKUNZIP " + archive + " " + logo + " > nul",
      "COPY /B " + dos::Text(layout::kWinCnfPath) + "+" + dos::Text(layout::kLogoCodePath) + "+" +
          logo + " " + dos::Text(layout::kWinComTarget) + " > nul",
  };
}

dos::Text restoreCommentCommand(std::string_view comment, std::string_view logo_dir) {
  const dos::Text archive = dos::Text(logo_dir) + dos::Text(layout::kArchiveStem);
  if (comment.empty()) return "PKZIP -Z " + archive + " < nul > nul";
  return "ECHO " + dos::Text(comment) + " | PKZIP -Z " + archive + " > nul";
}

bool winComIsJoined(dos::FileSystem& files, std::string_view chosen_logo) {
  const std::optional<dos::Text> win_com = readWhole(files, kWinComPath);
  if (!win_com) return false;
  dos::Text joined;
  for (const std::string_view piece : {kWinCnfPath, kLogoCodePath, chosen_logo}) {
    const std::optional<dos::Text> bytes = readWhole(files, piece);
    if (!bytes) return false;
    joined += *bytes;
  }
  return *win_com == joined;
}

namespace {

// The three command lines of the installation, and what follows from the WIN.COM they made.
Next rebuildWinCom(Run& run) {
  const std::array<dos::Text, 3> commands = installCommands(run.chosen_logo, run.logo_dir);
  run.command(commands[0]);
  const dos::Text archive = run.logo_dir + dos::Text(layout::kArchiveFile);
  const bool recorded = commentNames(run.host.files, archive, run.chosen_logo);
  run.command(commands[1]);
  run.command(commands[2]);
  if (winComIsJoined(run.host.files, run.chosen_logo)) {
    run.host.files.remove(run.chosen_logo);
    run.outcome =
        outcomeLine(recorded ? Outcome::installed : Outcome::installed_unrecorded, run.chosen_logo);
    if (!recorded) noteUnrecorded(run, archive);
    return Next::finish;
  }
  if (!isThere(run.host.files, run.chosen_logo)) {
    // The member could not be extracted (damaged data, say): the comment
    // moves past it, so that one member never pins the rotation.
    if (!recorded) noteUnrecorded(run, archive);
  } else {
    // The image was there and WIN.COM still not rebuilt (VGALOGO.LGO
    // missing, a full disk): the next run must try the same logo again.
    const std::string_view previous = dos::trimBoth(run.last_logo);
    const dos::Text restore = restoreCommentCommand(previous, run.logo_dir);
    if (!logoDirHoldsSyntax(previous) && restore.size() <= runner::kMaxCommandBytes) {
      run.command(restore);
    } else {
      console::diagnose("the previous comment cannot go into a command line; it was not put back");
    }
  }
  for (const std::string_view piece :
       {kWinCnfPath, kLogoCodePath, std::string_view(run.chosen_logo)})
    (void)opensOrIsNoted(run.host.files, piece);
  try {
    run.host.files.remove(run.chosen_logo);
  } catch (const dos::Failure& failure) {
    if (failure.code() != dos::ErrorCode::file_not_found) throw;
  }
  run.alert();
  run.host.console.printText("WIN.COM not rebuilt -- ");
  run.host.console.printText(run.chosen_logo);
  run.host.console.printLine(" not installed");
  run.outcome = outcomeLine(Outcome::not_rebuilt, run.chosen_logo);
  return Next::finish;
}

}  // namespace

Next installLogo(Run& run) {
  if (isThere(run.host.files, run.chosen_logo)) {
    // The user's own file of that name would be overwritten, then deleted.
    run.alert();
    run.host.console.printText(run.chosen_logo);
    run.host.console.printLine(" is already in the current directory -- not installed");
    run.outcome = outcomeLine(Outcome::namesake, run.chosen_logo);
    return Next::finish;
  }
  run.host.files.removeOnEndingSignal(run.chosen_logo);
  // From here on the image in the current directory is this run's own: a
  // failure that leaves the stage removes it, or every later run would stop at
  // it as at a user's file of that name.
  try {
    return rebuildWinCom(run);
  } catch (...) {
    try {
      run.host.files.remove(run.chosen_logo);
    } catch (...) {
      // The failure in hand is the one to report.
    }
    throw;
  }
}

}  // namespace rotela::rotation
