#include "app/program.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "app/driver.h"
#include "app/exit_status.h"
#include "app/failure_trap.h"
#include "app/help.h"
#include "app/show_gate.h"
#include "app/status_file.h"
#include "console/diagnostic.h"
#include "console/standard_console.h"
#include "dos/cp437.h"
#include "dos/drive_lock.h"
#include "dos/file_system.h"
#include "image/image_drive.h"
#include "posix/folders.h"
#include "posix/io.h"
#include "posix/standard_descriptors.h"
#include "rotation/command_line.h"
#include "rotation/lock_wait.h"
#include "rotation/outcome.h"

extern char** environ;

namespace rotela::app {
namespace {

// The arguments after the program's name, joined by single blanks, in code page 437.
dos::Text commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return dos::utf8ToCp437(tail);
}

// Runs the rotation; `outcome` takes the status file's line.
// `drives` are the folders that play drives for this run (an image's
// staging); what it shows, sounds or waits for passes `gate` first.
int rotate(const rotation::CommandLineRead& command_line, std::chrono::milliseconds lock_wait,
           const dos::DriveOverrides& drives, ShowGate& gate, std::string& outcome) {
  const std::unique_ptr<console::ConsoleOutput> screen = console::standardConsoleOutput();
  GatedOutput output(*screen, gate);
  console::Console console(output);
  dos::FileSystem files(dos::DosDrives::fromEnvironment(drives));
  const std::optional<std::string> named_interpreter = runner::comspec(environ);
  const runner::HelperFolder helpers =
      named_interpreter ? runner::HelperFolder{} : runner::findHelperFolder();
  // No folder found is no interpreter: never "/command" or a relative one.
  runner::PosixCommandRunner runner(
      named_interpreter.value_or(helpers.folder.empty() ? "" : helpers.folder + "/command"),
      helpers.missing_note, dos::driveEnvironment(drives));
  const console::TimeSource time = console::timeFromSetting(std::getenv("ROTELA_TEST_CLOCK"));
  const char* sound = std::getenv("ROTELA_SOUND");
  if (sound && !sound::isSoundSetting(sound)) {
    console::diagnose("ROTELA_SOUND=" + std::string(sound) +
                      " is none of device, bell, none, log:FILE, wav:FILE; using device");
    sound = nullptr;
  }
  const std::unique_ptr<sound::Speaker> device = sound::speakerFromSetting(sound, *time.clock);
  GatedSpeaker speaker(*device, gate);
  GatedKeys keys(*time.keys, gate);
  rotation::Services services{console, files, runner, speaker, *time.clock, keys};
  rotation::Run run{services, command_line};
  const char drive = files.drives().currentDrive();
  const dos::DriveLock lock(files.drives(), lock_wait, [drive] {
    console::diagnose(std::string("waiting for another run on drive ") + drive + ": to end");
  });
  int status = 0;
  if (lock.state() == dos::DriveLock::State::timed_out) {
    run.alert();
    console.printText(std::string("Drive ") + drive + ":");
    console.printLine(" in use by another run -- nothing changed");
    run.outcome = rotation::outcomeLine(rotation::Outcome::drive_in_use);
  } else {
    status = runRotation(run, STDOUT_FILENO);
  }
  outcome = run.outcome;
  return status;
}

// The program once the trap is armed; `label` is the finish's once the rotation is over.
int runArmed(int argc, char** argv, rotation::Label& label) {
  if (const std::optional<std::string> help = helpRequest(argc, argv)) {
    return posix::writeQuietly(STDOUT_FILENO, *help) ? 0 : 1;
  }
  const bool outcome_status = wantsOutcomeStatus(std::getenv("ROTELA_EXIT_STATUS"));
  std::string outcome;
  bool refused = false;
  const std::chrono::milliseconds lock_wait = rotation::lockWait();
  const rotation::CommandLineRead command_line(commandTail(argc, argv));
  const int status = image::runOnImageDrive(
      command_line.logoDir(), lock_wait,
      [&](const auto& drives, const image::BeforeShown& shown) {
        ShowGate gate(shown);
        try {
          const int ended = rotate(command_line, lock_wait, drives, gate, outcome);
          label = rotation::Label::finish;
          return ended;
        } catch (const ImageNotClean&) {
          return image::kImageFailureStatus;
        }
      },
      &refused);
  label = rotation::Label::finish;
  // An image drive that was refused, or whose new image could not be put in
  // place, is as it was: whatever the run said, nothing was installed.
  if (status == image::kImageFailureStatus)
    outcome = rotation::outcomeLine(refused ? rotation::Outcome::image_refused
                                            : rotation::Outcome::image_not_written);
  if (const char* path = std::getenv("ROTELA_STATUS"); path && *path) {
    writeStatusFile(path, outcome);
  }
  return outcome_status ? outcomeExitStatus(outcome, status) : status;
}

}  // namespace

int runProgram(int argc, char** argv) {
  posix::keepStandardDescriptors();
  // Under a file-size limit (ulimit -f) a write past it fails as on a full
  // disk, and the run says so, instead of dying without a word; the
  // interpreter, the tools and mtools inherit the ignore.
  const posix::FileSizeSignalIgnored file_size_signal;
  // The failure trap is armed before anything else: memory that runs out
  // outside the stage table (the drive, the helpers, the status line) ends in
  // the fatal report as it would inside, never in an abort.
  rotation::Label label = rotation::Label::start;
  try {
    return runArmed(argc, argv, label);
  } catch (const std::bad_alloc&) {
    fatalReport(STDOUT_FILENO, dos::ErrorCode::out_of_string_space,
                dos::ErrorCode::out_of_string_space, label);
    return kFatalExitStatus;
  }
}

}  // namespace rotela::app
