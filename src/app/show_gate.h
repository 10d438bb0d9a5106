// A rotation on an image drive runs beside the image's first check, on the
// private copies of its files. The console, the speaker and the keyboard it
// is given ask the image drive before the first thing the run shows, sounds
// or waits for, so that an image found not clean shows nothing of the run.
#pragma once

#include <string_view>

#include "console/clock.h"
#include "console/console_output.h"
#include "image/image_drive.h"
#include "sound/speaker.h"

namespace rotela::app {

/// Raised at the first thing that a run on an image found not clean would
/// show; caught where the run was started, which then ends it.
struct ImageNotClean {};

/// The image drive's question, shared by the run's console, speaker and keys.
class ShowGate {
 public:
  explicit ShowGate(const image::BeforeShown& shown) : shown_(shown) {}
  /// True to go on and show; raises ImageNotClean the first time the image
  /// is found not clean, and is false after that.
  [[nodiscard]] bool pass();

 private:
  const image::BeforeShown& shown_;
  bool stopped_ = false;
};

class GatedOutput final : public console::ConsoleOutput {
 public:
  GatedOutput(console::ConsoleOutput& output, ShowGate& gate) : output_(output), gate_(gate) {}
  void write(std::string_view text) override;
  void lineEnd() override;
  void setColours(int foreground, int background) override;
  [[nodiscard]] int column() const override { return output_.column(); }
  [[nodiscard]] int width() const override { return output_.width(); }
  void resync() override { output_.resync(); }

 private:
  console::ConsoleOutput& output_;
  ShowGate& gate_;
};

class GatedSpeaker final : public sound::Speaker {
 public:
  GatedSpeaker(sound::Speaker& speaker, ShowGate& gate) : speaker_(speaker), gate_(gate) {}
  void prepare() override;
  void play(int tone_hz, console::Duration length) override;

 private:
  sound::Speaker& speaker_;
  ShowGate& gate_;
};

class GatedKeys final : public console::KeyWatch {
 public:
  GatedKeys(console::KeyWatch& keys, ShowGate& gate) : keys_(keys), gate_(gate) {}
  bool waitForKey(console::Clock& clock, console::Duration deadline) override;

 private:
  console::KeyWatch& keys_;
  ShowGate& gate_;
};

}  // namespace rotela::app
