// Times the catalogue reader in this process on a listing file that is already
// there, and reports the process's peak memory, so that runs on listings of
// different lengths show whether memory grows with the listing.
//
// Usage: listing_bench DRIVE_FOLDER [RUNS]
//   DRIVE_FOLDER plays C: and holds TEMP.$$$; RUNS defaults to 20.
// Prints one line: lines, runs, median ms, fastest ms, peak KiB, names kept.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/redirected_output.h"
#include "dos/dos_drives.h"
#include "dos/file_system.h"
#include "layout/drive_layout.h"
#include "rotation/catalogue.h"
#include "rotation/listing_reader.h"
#include "runner/command_runner.h"
#include "sound/speaker.h"

namespace {

// Never asked for: reading the catalogue runs no command line.
class NoRunner final : public rotela::runner::CommandRunner {
 public:
  void run(std::string_view) override { std::abort(); }
};

// Lines as the reader sees them, counted with the reader itself.
std::size_t countLines(rotela::dos::FileSystem& files) {
  rotela::rotation::ListingReader reader(files.openForReading(rotela::layout::kListingFile));
  std::size_t lines = 0;
  while (!reader.atEnd()) {
    (void)reader.readLine();
    ++lines;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: listing_bench DRIVE_FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::array<std::optional<std::string>, 26> folders{};
  folders['C' - 'A'] = argv[1];
  rotela::dos::FileSystem files(rotela::dos::DosDrives('C', folders, argv[1]));

  // Oversize members would be reported; they go where a redirected console goes.
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  rotela::console::RedirectedOutput output(null_fd);
  rotela::console::Console console(output);
  NoRunner runner;
  rotela::console::PosixClock clock;
  rotela::sound::SilentSpeaker speaker;
  rotela::console::NoKeys keys;
  rotela::rotation::Services services{console, files, runner, speaker, clock, keys};

  const std::size_t lines = countLines(files);
  std::vector<double> times_ms;
  std::size_t kept = 0;
  for (int i = 0; i < runs; ++i) {
    rotela::rotation::Run run{services, ""};
    run.logo_dir = "\\WINDOWS\\RLE\\";
    const auto start = std::chrono::steady_clock::now();
    const rotela::rotation::Next next = rotela::rotation::readCatalogue(run);
    const auto end = std::chrono::steady_clock::now();
    if (next != rotela::rotation::Next::stage) {
      std::fprintf(stderr, "listing_bench: no logo names in the listing\n");
      return 1;
    }
    kept = run.logo_names.size();
    times_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times_ms.begin(), times_ms.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%zu %d %.3f %.3f %ld %zu\n", lines, runs, times_ms[times_ms.size() / 2],
              times_ms.front(), usage.ru_maxrss, kept);
  return 0;
}
