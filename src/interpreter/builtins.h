// The commands that the interpreter carries out itself.
#pragma once

#include "dos/file_system.h"
#include "interpreter/command_parser.h"
#include "posix/io.h"

namespace rotela::interpreter {

/// The standard input and output of one command of a pipeline.
struct StageIo {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
};

/// What a built-in works on: the drives through the file layer, and its input
/// and output, where its messages go too.
struct BuiltinContext {
  dos::FileSystem& files;
  StageIo io{};
};

/// Carries out `builtin` on `tail`; returns the exit status, 0 or 1.
[[nodiscard]] int runBuiltin(Builtin builtin, std::string_view tail, BuiltinContext& context);

/// COPY: one file, or several joined with "+", to a file, a folder or the
/// current directory.
[[nodiscard]] int runCopy(std::string_view tail, BuiltinContext& context);
/// ECHO: the text after the command word, "ECHO is on." for none, an empty line for "ECHO.".
[[nodiscard]] int runEcho(std::string_view tail, BuiltinContext& context);
/// DEL and ERASE: deletes one file.
[[nodiscard]] int runDel(std::string_view tail, BuiltinContext& context);
/// TYPE: shows a file up to its first Ctrl-Z.
[[nodiscard]] int runType(std::string_view tail, BuiltinContext& context);

}  // namespace rotela::interpreter
