/*
 * Lays out a small Windows drive in a temporary folder and judges what a rotation, finished or
 * broken off, has left on it. reset() writes the starting files from bytes kept in the object, and
 * those same bytes later serve as the expected values. A test takes state() before a run and
 * passes it to intact() afterwards, which accepts old or new contents but nothing half written.
 * nextRunWorks() is stricter: it makes one full run, demands exactly the successor's results and
 * then calls intact() itself.
 */
#include "support/fault_drive.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

// A logo of exactly this size still takes its turn; with one byte more, successor() passes over
// it.
constexpr std::size_t kMaxLogoBytes = 47608;
const std::string kFirstWinCom = "the first WIN.COM";
const std::string kBackupLines =
    "\r\nSaving WIN.COM as WINCOM.SAV  --  This is only done once!\r\n";

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Drops the padding of a recorded name and the line end unzip prints: "ABC.RLE \n" becomes
// "ABC.RLE". Text of blanks alone gives an empty string, which successor() reads as nothing
// recorded.
std::string trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \r\n");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \r\n") - start + 1);
}

ProcessResult unzip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {hostProgram("unzip", "unzip")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {".", {}, ""});
}

std::string describe(const std::optional<std::string>& bytes) {
  if (!bytes) return "missing";
  return std::to_string(bytes->size()) + " bytes";
}

}  // namespace

// The same size and seed give the same bytes each time, as the standard fixes mt19937's sequence.
// Different seeds keep WIN.CNF and VGALOGO.LGO from looking alike.
std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

FaultDrive::FaultDrive(std::vector<Logo> logos, std::size_t win_cnf_bytes,
                       std::size_t vgalogo_bytes, const std::string& parent)
    : logos_(std::move(logos)),
      win_cnf_(noise(win_cnf_bytes, 1)),
      vgalogo_(noise(vgalogo_bytes, 2)),
      first_win_com_(kFirstWinCom),
      dir_(parent) {
  reset(true);
}

// Empties the root but keeps the folder itself, so its path stays valid between runs. Without a
// backup, the next run is expected to make one and announce it.
void FaultDrive::reset(bool with_backup) {
  for (const auto& entry : fs::directory_iterator(root())) fs::remove_all(entry.path());
  writeFile(path("windows/system/win.cnf"), win_cnf_);
  writeFile(path("windows/system/VGALOGO.LGO"), vgalogo_);
  writeFile(path("windows/win.com"), first_win_com_);
  if (with_backup) writeFile(path("windows/WINCOM.SAV"), first_win_com_);
  TempDir sources;
  fs::create_directories(path("windows/rle"));
  // Members go in the order of logos_, which intact() later relies on. After "--" a logo name that
  // starts with a dash is not taken for an option.
  std::vector<std::string> argv = {hostProgram("zip", "zip"), "-q", "-X", archive(), "--"};
  for (const Logo& logo : logos_) {
    writeFile(sources / logo.name, logo.bytes);
    argv.push_back(logo.name);
  }
  if (runProcess(argv, {sources.path(), {}, ""}).exit_status != 0) {
    throw std::runtime_error("zip could not make the archive");
  }
}

DriveState FaultDrive::state() const {
  return {readFile(path("windows/win.com")), readFile(path("windows/WINCOM.SAV")),
          trimmed(unzip({"-zq", archive()}).output)};
}

// Works out the expected choice from the test's own list. At least one logo must fit the size
// limit, or names.back() has nothing to return. With A, B and C: no comment gives A, B gives C, C
// wraps round to A, and an unknown X gives B. An oversized logo's name counts as unknown too.
std::string FaultDrive::successor(const DriveState& before) const {
  std::vector<std::string> names;
  for (const Logo& logo : logos_) {
    if (logo.bytes.size() <= kMaxLogoBytes) names.push_back(upper(logo.name));
  }
  std::sort(names.begin(), names.end());
  // The name after the recorded one; after none recorded, the first; after
  // a name of no logo, the second.
  const std::string last = before.comment.empty() ? names.back() : upper(before.comment);
  const auto found = std::find(names.begin(), names.end(), last);
  if (found == names.end()) return names[names.size() > 1 ? 1 : 0];
  return found + 1 == names.end() ? names.front() : *(found + 1);
}

// The name must be in upper case, as successor() returns it, because only the logo's side is
// converted here.
std::string FaultDrive::joined(const std::string& name) const {
  for (const Logo& logo : logos_) {
    if (upper(logo.name) == name) return win_cnf_ + vgalogo_ + logo.bytes;
  }
  throw std::runtime_error("no logo " + name);
}

// An empty installable means that only the successor may have been installed. A caller that allows
// several outcomes passes their names in upper case.
testing::AssertionResult FaultDrive::intact(const DriveState& before,
                                            std::set<std::string> installable) {
  if (installable.empty()) installable.insert(successor(before));
  const std::optional<std::string> win_com = readFile(path("windows/win.com"));
  // A missing WIN.COM fails even if it was missing before: the file must exist and match in full.
  bool win_com_whole = win_com && win_com == before.win_com;
  for (const std::string& name : installable) win_com_whole |= win_com == joined(name);
  if (!win_com_whole) {
    return testing::AssertionFailure()
           << "WIN.COM is neither the old one nor a new one: " << describe(win_com);
  }
  const std::optional<std::string> backup = readFile(path("windows/WINCOM.SAV"));
  // A backup that was there must be unchanged. Where there was none, it may still be missing, but
  // if present it must be the complete first WIN.COM.
  if (before.backup ? backup != before.backup : backup && backup != first_win_com_) {
    return testing::AssertionFailure()
           << "WINCOM.SAV is not the first WIN.COM: " << describe(backup);
  }

  // The archive: whole, the same members in the same order with the same
  // bytes, and the old comment or a new one.
  const ProcessResult test = unzip({"-tq", archive()});
  if (test.exit_status != 0) {
    return testing::AssertionFailure() << "unzip -t fails on RLE.ZIP:\n" << test.output;
  }
  std::string names;
  std::string bytes;
  // Both strings follow the order of logos_, since unzip -Z1 prints one name per line and -p runs
  // the members' bytes together; a changed order fails as well.
  for (const Logo& logo : logos_) {
    names += logo.name + "\n";
    bytes += logo.bytes;
  }
  if (unzip({"-Z1", archive()}).output != names) {
    return testing::AssertionFailure() << "RLE.ZIP lists other members";
  }
  if (unzip({"-p", archive()}).output != bytes) {
    return testing::AssertionFailure() << "RLE.ZIP holds other bytes";
  }
  const std::string comment = state().comment;
  // Judged apart from WIN.COM, so a run stopped between installing and recording passes with a new
  // WIN.COM and the old comment.
  if (comment != before.comment && !installable.count(comment)) {
    return testing::AssertionFailure() << "the comment is \"" << comment << "\"";
  }

  // Nothing else on the drive but the scratch file, whole logos left in the
  // current directory, and the temporary files of writes cut short.
  const std::set<std::string> known = {"/windows",
                                       "/windows/system",
                                       "/windows/system/win.cnf",
                                       "/windows/system/VGALOGO.LGO",
                                       "/windows/win.com",
                                       "/windows/WINCOM.SAV",
                                       "/windows/rle",
                                       "/windows/rle/rle.zip",
                                       "/TEMP.$$$"};
  for (const auto& [name, content] : snapshot(root())) {
    if (known.count(name)) continue;
    // Temporary files are tolerated here but collected in strays, so the caller can see what was
    // left.
    if (fs::path(name).filename().string().starts_with(".rotela-")) {
      strays.insert(name);
      continue;
    }
    // Name and content must both match: a logo cut short in the root is reported as an unexpected
    // file.
    bool whole_logo = false;
    for (const Logo& logo : logos_)
      whole_logo |= name == "/" + upper(logo.name) && content == logo.bytes;
    if (!whole_logo) return testing::AssertionFailure() << "unexpected file " << name;
    // Only a kill leaves one, and the next run would not overwrite it: the
    // user takes it away.
    fs::remove(root() + name);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult FaultDrive::nextRunWorks() {
  // Both are read before the run, because the run changes the comment that the choice depends on.
  const DriveState before = state();
  const std::string chosen = successor(before);
  const GroupResult run = runGroup(rotelaCommand(), runOptions());
  const std::string expected_output = before.backup ? "" : kBackupLines;
  if (run.exit_status != 0 || run.output != expected_output) {
    return testing::AssertionFailure()
           << "the next run ended with " << run.exit_status << " and printed:\n"
           << run.output;
  }
  if (readFile(path("windows/win.com")) != joined(chosen)) {
    return testing::AssertionFailure() << "the next run did not install " << chosen;
  }
  if (state().comment != chosen) {
    return testing::AssertionFailure() << "the next run did not record " << chosen;
  }
  if (readFile(path("windows/WINCOM.SAV")) != first_win_com_) {
    return testing::AssertionFailure() << "after the next run WINCOM.SAV is not the first WIN.COM";
  }
  // intact() lets TEMP.$$$ pass and deletes a whole logo it finds, so a completed run's leftovers
  // have to be looked for before it is called.
  if (exists(path("TEMP.$$$")) || exists(path(chosen))) {
    return testing::AssertionFailure() << "the next run left TEMP.$$$ or " << chosen;
  }
  return intact(before);
}

std::vector<std::string> FaultDrive::rotelaCommand(const std::string& rotela) const {
  return {rotela.empty() ? binaryDir() + "/rotela" : rotela, "{*}"};
}

GroupOptions FaultDrive::runOptions() const {
  GroupOptions options;
  options.working_dir = root();
  options.env = {{"ROTELA_SOUND", "none"}, {"PATH", empty_path_.path()}};
  return options;
}

// The iterator does not yield the root itself, so that is changed first. lchown changes a symbolic
// link rather than its target. Giving files to another user normally needs root's rights.
void FaultDrive::giveTo(uid_t user) {
  if (chown(root().c_str(), user, user) != 0) throw std::runtime_error("chown failed");
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    if (lchown(entry.path().c_str(), user, user) != 0) throw std::runtime_error("chown failed");
  }
}

}  // namespace rotela::test
