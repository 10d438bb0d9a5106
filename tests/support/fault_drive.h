// A drive folder for fault tests: the Windows files, an RLE.ZIP of known logos
// made by Info-ZIP's zip, and the checks that no run, however it ends, has
// damaged WIN.COM, WINCOM.SAV or RLE.ZIP.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {

struct Logo {
  std::string name;  ///< as stored, lower case: "a.rle"
  std::string bytes;
};

/// `size` bytes that do not compress, the same for the same `seed`.
std::string noise(std::size_t size, unsigned seed);

/// What a run may change.
struct DriveState {
  std::optional<std::string> win_com;
  std::optional<std::string> backup;
  std::string comment;  ///< the archive comment, blanks and line ends trimmed
};

class FaultDrive {
 public:
  /// Stand-ins for WIN.CNF and VGALOGO.LGO of the given sizes, a first
  /// WIN.COM, and RLE.ZIP in \windows\rle holding `logos` in that order; the
  /// drive folder is made in `parent`, else in the host's temporary folder.
  FaultDrive(std::vector<Logo> logos, std::size_t win_cnf_bytes, std::size_t vgalogo_bytes,
             const std::string& parent = "");

  /// Puts the drive back as it was made; `with_backup` adds WINCOM.SAV, a
  /// copy of the first WIN.COM.
  void reset(bool with_backup);

  [[nodiscard]] const std::string& root() const { return dir_.path(); }
  [[nodiscard]] std::string path(const std::string& relative) const { return dir_ / relative; }
  [[nodiscard]] std::string archive() const { return path("windows/rle/rle.zip"); }
  [[nodiscard]] const std::vector<Logo>& logos() const { return logos_; }

  [[nodiscard]] DriveState state() const;

  /// The upper-case name of the logo that a whole run installs after `before`,
  /// among the logos that fit, in sorted order: the one after the comment's.
  [[nodiscard]] std::string successor(const DriveState& before) const;
  /// WIN.CNF, VGALOGO.LGO and the logo called `name` (upper case), joined.
  [[nodiscard]] std::string joined(const std::string& name) const;

  /// After a run that began at `before` and may have been cut short: WIN.COM
  /// is the old file or WIN.CNF+VGALOGO.LGO+a logo in `installable` (the
  /// successor when empty), whole; the comment is the old one or one of
  /// those names; WINCOM.SAV is absent (when it was) or the first WIN.COM;
  /// RLE.ZIP passes `unzip -t` with the same members, byte for byte; a logo
  /// left in the current directory is whole (and is removed, as a user would before
  /// the next run, which does not overwrite it). ".rotela-" files, the temporary
  /// files of a write that was cut short, go into `strays`.
  [[nodiscard]] testing::AssertionResult intact(const DriveState& before,
                                                std::set<std::string> installable = {});

  /// Runs rotela ("{*}") whole, with the build's own helpers, and checks that
  /// it installed and recorded the successor of the state it found.
  [[nodiscard]] testing::AssertionResult nextRunWorks();

  /// The command line and options of a quiet run on this drive with the
  /// build's rotela, or with `rotela` when given (a copy in another layout).
  [[nodiscard]] std::vector<std::string> rotelaCommand(const std::string& rotela = "") const;
  [[nodiscard]] GroupOptions runOptions() const;

  /// Makes the drive's files the property of `user`, for runs as that user.
  void giveTo(uid_t user);

  std::set<std::string> strays;  ///< below the drive folder

 private:
  std::vector<Logo> logos_;
  std::string win_cnf_;
  std::string vgalogo_;
  std::string first_win_com_;
  TempDir dir_;
  TempDir empty_path_;  // PATH for the runs: no host program can stand in for a tool
};

}  // namespace rotela::test
