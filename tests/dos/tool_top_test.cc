// runTool, the top of every program: each way a body can end becomes one
// message, said the program's way, and a status.
#include "dos/tool_top.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "support/test_support.h"

namespace rotela {
namespace {

// Serves both as what a run gave and as what a case expects of it.
struct Said {
  int status;
  std::string output;
  std::string errors;
};

// Runs `body` under `voice` with standard output and error going to files.
Said runCaptured(const dos::ToolVoice& voice, const std::function<int()>& body) {
  test::TempDir dir;
  // Text still buffered from before would otherwise be written into the captured files.
  std::fflush(nullptr);
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  std::FILE* out = std::fopen((dir / "out").c_str(), "w+");
  std::FILE* err = std::fopen((dir / "err").c_str(), "w+");
  // Redirecting the descriptors, not just the streams, also catches output written straight to
  // descriptors 1 and 2.
  dup2(fileno(out), STDOUT_FILENO);
  dup2(fileno(err), STDERR_FILENO);
  const int status = dos::runTool(voice, body);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  std::fclose(out);
  std::fclose(err);
  // "?" stands for a file that could not be read, so it is not mistaken for empty output. Both
  // files are read before `dir` goes out of scope.
  return {status, test::readFile(dir / "out").value_or("?"),
          test::readFile(dir / "err").value_or("?")};
}

std::string usage() { return "Usage: tool THING\n"; }
// Returns the message without a line end; the \r\n in the expected output is added by runTool.
dos::Text shouting(dos::ErrorCode code) { return "NO: " + std::string(dos::errorMessage(code)); }

TEST(RunTool, EachEndingIsOneMessageSaidTheProgramsWayAndAStatus) {
  // dos_output puts the bare message on standard output, ending in \r\n; note puts it on standard
  // error after the program's name, ending in \n. This voice sets no out_of_memory text, so it
  // shows the default, "Out of memory".
  const dos::ToolVoice dos{.program = "TOOL", .speech = dos::Speech::dos_output};
  const dos::ToolVoice host{.program = "tool",
                            .speech = dos::Speech::note,
                            .out_of_memory = "not enough memory",
                            .usage = usage};
  const dos::ToolVoice own{
      .program = "TOOL", .speech = dos::Speech::dos_output, .failure_message = shouting};
  struct Case {
    const char* name;
    // A reference to one of the three voices above, which outlive the table.
    const dos::ToolVoice& voice;
    std::function<int()> body;
    Said said;
  };
  // Bodies that only throw need the explicit int: their return type would otherwise be deduced as
  // void, which std::function<int()> does not take. A Refusal given no status ends in 1. The
  // SystemError case shows ENOSPC becoming "Disk full", with neither the call nor the path in the
  // message.
  const Case cases[] = {
      {"a body's own status", dos, [] { return 7; }, {7, "", ""}},
      {"a refusal's message and status, in code page 437 as it stands",
       dos,
       []() -> int { throw posix::Refusal("Caf\x82 refused", 3); },
       {3, "Caf\x82 refused\r\n", ""}},
      {"a refusal as a note",
       host,
       []() -> int { throw posix::Refusal("no such logo"); },
       {1, "", "tool: no such logo\n"}},
      {"a usage refusal, with the usage after it",
       host,
       []() -> int {
         // Usage::shown is what brings the blank line and the voice's usage text after the
         // message; the plain refusal above, under the same voice, gets neither.
         throw posix::Refusal("no command", posix::kUsageExitStatus, posix::Refusal::Usage::shown);
       },
       {2, "", "tool: no command\n\nUsage: tool THING\n"}},
      {"a failure of the file layer",
       dos,
       []() -> int { throw dos::Failure(dos::ErrorCode::disk_full); },
       {1, "Disk full\r\n", ""}},
      {"a failure in the program's own words",
       own,
       []() -> int { throw dos::Failure(dos::ErrorCode::file_not_found); },
       {1, "NO: File not found\r\n", ""}},
      {"a host call that no layer turned into a code",
       host,
       []() -> int { throw posix::SystemError("write", ENOSPC, "/d/x"); },
       {1, "", "tool: Disk full\n"}},
      {"memory that ran out",
       host,
       []() -> int { throw std::bad_alloc(); },
       {1, "", "tool: not enough memory\n"}},
      {"memory that ran out, on standard output",
       dos,
       []() -> int { throw std::bad_alloc(); },
       {1, "Out of memory\r\n", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Said said = runCaptured(c.voice, c.body);
    EXPECT_EQ(said.status, c.said.status);
    EXPECT_EQ(said.output, c.said.output);
    EXPECT_EQ(said.errors, c.said.errors);
  }
}

}  // namespace
}  // namespace rotela
