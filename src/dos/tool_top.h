// The top of each program: one way to end, whatever ended it. A refusal, a
// failure of the file layer, a failed host call and a lack of memory each
// become one message, said the program's way, and a non-zero exit status.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/text.h"
#include "posix/refusal.h"

namespace rotela::dos {

/// Where a program's messages go.
enum class Speech {
  /// standard output, in code page 437 with CR LF (shown as Unicode on a
  /// terminal), as the DOS tools wrote them
  dos_output,
  /// "program: message" on standard error (posix::note)
  note,
};

/// How a program tells why it ended.
struct ToolVoice {
  std::string_view program;
  Speech speech;
  /// What it says for a failure of the file layer (null: errorMessage).
  Text (*failure_message)(ErrorCode code) = nullptr;
  /// What it says when memory runs out.
  std::string_view out_of_memory = "Out of memory";
  /// The usage text that follows a refusal that asks for it (null: none).
  std::string (*usage)() = nullptr;
  /// Says one message where the program holds its output back (the archive
  /// tools' lines); empty: written at once.
  std::function<void(std::string_view)> say = {};
};

/// runTool's work, on a body given as a call and its context.
[[nodiscard]] int runToolBody(const ToolVoice& voice, int (*call)(const void* body),
                              const void* body);

/// Runs `body` (a callable giving an int) and gives its status. A
/// posix::Refusal ends it with its message and status; a Failure, a
/// posix::SystemError or std::bad_alloc with the voice's message for it and
/// status 1. Nothing is raised from here, and the body is not copied: a copy
/// could ask for memory before anything can catch its lack.
template <typename Body>
[[nodiscard]] int runTool(const ToolVoice& voice, const Body& body) {
  return runToolBody(
      voice, [](const void* context) { return (*static_cast<const Body*>(context))(); }, &body);
}

/// Says `refusal` the voice's way, with its cause when debugging, and gives
/// its status: runTool's answer, for a layer that answers refusals only.
[[nodiscard]] int tellRefusal(const ToolVoice& voice, const posix::Refusal& refusal);

}  // namespace rotela::dos
