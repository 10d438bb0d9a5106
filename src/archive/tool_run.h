// The two tools from their host command lines to their exit status.
#pragma once

namespace rotela::archive {

/// Runs PKUNZIP: 0 when it did what was asked, 1 on a wrong command line or
/// any failure, with the message on standard output.
[[nodiscard]] int runPkunzip(int argc, char** argv);

/// Runs PKZIP, reading the comment from standard input; exit status as above.
[[nodiscard]] int runPkzip(int argc, char** argv);

}  // namespace rotela::archive
