// rotela-logo: makes, checks, shows and adds Windows 3.1 startup logos.
#include <cstdio>
#include <cstring>

#include "dos/tool_top.h"
#include "logo/commands.h"

#ifndef ROTELA_VERSION
#define ROTELA_VERSION "3.1"
#endif

namespace rotela::logo {
namespace {

bool asksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int run(int argc, char** argv) {
  const Arguments all(argv + 1, argv + argc);
  if (all.empty()) throw usageError("no command given");
  const std::string& name = all.front();
  if (asksForHelp(name) || name == "help") {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (name == "--version") {
    std::fputs("rotela-logo " ROTELA_VERSION "\n", stdout);
    return 0;
  }
  const Command* command = findCommand(name);
  if (!command) throw usageError("no command \"" + name + "\"");
  const Arguments rest(all.begin() + 1, all.end());
  for (const std::string& arg : rest) {
    if (asksForHelp(arg)) {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
  }
  return command->run(rest);
}

}  // namespace
}  // namespace rotela::logo

#if defined(__SANITIZE_ADDRESS__)  // GCC's mark of -fsanitize=address
#define ROTELA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's
#define ROTELA_ASAN 1
#endif
#endif
#ifdef ROTELA_ASAN
// Fontconfig, under libvips' text, keeps its font cache for the life of the
// process and frees it with nothing we can call once pango holds it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) {
  using namespace rotela;
  const dos::ToolVoice voice{.program = "rotela-logo",
                             .speech = dos::Speech::note,
                             .out_of_memory = "not enough memory",
                             .usage = logo::usageText};
  return dos::runTool(voice, [&] { return logo::run(argc, argv); });
}
