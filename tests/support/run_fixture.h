// A run of the stage table in this process, on a drive folder, with the
// console, the interpreter and the speaker replaced.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/driver.h"
#include "console/console.h"
#include "dos/file_system.h"
#include "support/fakes.h"
#include "support/test_support.h"

namespace rotela::test {

/// A listing's member line: the size right-aligned in columns 1 to 7, the name from column 62.
inline std::string memberLine(long size, const std::string& name) {
  std::string line = std::to_string(size);
  line.insert(0, line.size() < 7 ? 7 - line.size() : 0, ' ');
  line.resize(61, ' ');
  return line + name + "\r\n";
}

inline const std::string kReportPrefix = "<alert> \r\nError = ";
inline const std::string kEmptyCatalogue =
    "<alert>No RLE's found -- check command line = \\windows\\rle\\\r\n";

class RunFixture : public testing::Test {
 protected:
  RunFixture() {
    test::writeFile(drive_ / "WINDOWS/SYSTEM/WIN.CNF", "cnf");
    test::writeFile(drive_ / "WINDOWS/WIN.COM", "com");
    // The listing of an archive that is not there: nothing at all.
    runner_.action = [this](std::string_view command) {
      if (command.starts_with("pkunzip -v")) test::writeFile(drive_ / "TEMP.$$$", "");
    };
  }

  int run(const std::string& tail) {
    console::Console console(output_);
    dos::FileSystem files(dos::DosDrives('C', {}, drive_.path()));
    test::MarkingSpeaker speaker(output_);
    console::InstantClock clock;
    console::NoKeys keys;
    rotation::Services services{console, files, runner_, speaker, clock, keys};
    rotela::rotation::Run state{services, tail};
    return app::runRotation(state, fatal_pipe_[1]);
  }

  // What the run printed after the banner.
  std::string afterBanner() const { return output_.bytes.substr(banner_bytes_); }

  void SetUp() override { ASSERT_EQ(pipe(fatal_pipe_), 0); }
  void TearDown() override {
    close(fatal_pipe_[0]);
    close(fatal_pipe_[1]);
  }

  test::TempDir drive_;
  test::StringOutput output_;
  test::RecordingRunner runner_;
  int fatal_pipe_[2] = {-1, -1};
  // Four rows of 36 characters and their line ends.
  std::size_t banner_bytes_ = 4 * 38;
};

}  // namespace rotela::test
