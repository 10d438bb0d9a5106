#include "dos/tool_top.h"

#include <new>

#include "dos/cp437.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/note.h"

namespace rotela::dos {
namespace {

constexpr int kFailureStatus = 1;

// Writes `message` without asking for memory: what is left when it has run out.
void sayBare(const ToolVoice& voice, std::string_view message) {
  if (voice.speech == Speech::note) {
    posix::note(voice.program, message);
  } else {
    posix::writeQuietly(STDOUT_FILENO, message);
    posix::writeQuietly(STDOUT_FILENO, "\r\n");
  }
}

// Says `message`; a write that fails, or memory that runs out, ends nothing.
void say(const ToolVoice& voice, std::string_view message) {
  try {
    if (voice.say) {
      voice.say(message);
    } else if (voice.speech == Speech::dos_output && posix::isTerminal(STDOUT_FILENO)) {
      posix::writeQuietly(STDOUT_FILENO, cp437ToUtf8(message) + "\r\n");
    } else {
      sayBare(voice, message);
    }
  } catch (const std::bad_alloc&) {
    sayBare(voice, message);
  } catch (...) {
    // The program is ending with its status already: a lost message is all.
  }
}

Text failureMessage(const ToolVoice& voice, ErrorCode code) {
  return voice.failure_message ? voice.failure_message(code) : Text(errorMessage(code));
}

// The cause as the debug line's outcome, in UTF-8.
std::string outcomeOf(const ToolVoice& voice, std::string_view message) {
  return voice.speech == Speech::dos_output ? cp437ToUtf8(message) : std::string(message);
}

}  // namespace

int tellRefusal(const ToolVoice& voice, const posix::Refusal& refusal) {
  try {
    if (refusal.cause()) posix::showFailure(*refusal.cause(), outcomeOf(voice, refusal.message()));
  } catch (const std::bad_alloc&) {
  }
  say(voice, refusal.message());
  if (refusal.showsUsage() && voice.usage) {
    try {
      posix::noteText("\n" + voice.usage());
    } catch (const std::bad_alloc&) {
    }
  }
  return refusal.exitStatus();
}

int runToolBody(const ToolVoice& voice, int (*call)(const void* body), const void* body) {
  try {
    return call(body);
  } catch (const posix::Refusal& refusal) {
    return tellRefusal(voice, refusal);
  } catch (const Failure& failure) {
    try {
      say(voice, failureMessage(voice, failure.code()));
    } catch (const std::bad_alloc&) {
      sayBare(voice, voice.out_of_memory);
    }
  } catch (const posix::SystemError& error) {
    // A host call that no layer turned into a code: the code its errno maps to.
    try {
      const ErrorCode code = errorFromErrno(error.errorNumber());
      const Text message = failureMessage(voice, code);
      posix::showFailure(error, outcomeOf(voice, message));
      say(voice, message);
    } catch (const std::bad_alloc&) {
      sayBare(voice, voice.out_of_memory);
    }
  } catch (const std::bad_alloc&) {
    say(voice, voice.out_of_memory);
  }
  return kFailureStatus;
}

}  // namespace rotela::dos
