/*
 * Puts one shared question before whatever the run shows, sounds or waits for, and forwards the
 * call only on a yes.
 */
#include "app/show_gate.h"

namespace rotela::app {

bool ShowGate::pass() {
  if (stopped_) return false;
  if (shown_()) return true;
  // Set before the throw, so that output tried while the exception unwinds is dropped instead of
  // throwing again.
  stopped_ = true;
  throw ImageNotClean{};
}

void GatedOutput::write(std::string_view text) {
  if (gate_.pass()) output_.write(text);
}

void GatedOutput::lineEnd() {
  if (gate_.pass()) output_.lineEnd();
}

void GatedOutput::setColours(int foreground, int background) {
  if (gate_.pass()) output_.setColours(foreground, background);
}

void GatedSpeaker::prepare() {
  if (gate_.pass()) speaker_.prepare();
}

void GatedSpeaker::play(int tone_hz, console::Duration length) {
  if (gate_.pass()) speaker_.play(tone_hz, length);
}

bool GatedKeys::waitForKey(console::Clock& clock, console::Duration deadline) {
  // Once stopped, this gives false at once, without waiting.
  return gate_.pass() && keys_.waitForKey(clock, deadline);
}

}  // namespace rotela::app
