// rotela-logo: makes, checks, shows and adds Windows 3.1 startup logos.
#include <cstdio>
#include <cstring>
#include <map>

#include "archive/archive_error.h"
#include "dos/dos_error.h"
#include "logo/bmp.h"
#include "logo/commands.h"

namespace rotela::logo {
namespace {

int run(int argc, char** argv) {
  const Arguments all(argv + 1, argv + argc);
  if (all.empty()) throw UsageError("no command given");
  const std::string& command = all.front();
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  static const std::map<std::string, int (*)(const Arguments&)> kCommands = {
      {"make", runMake},       {"show", runShow},     {"check", runCheck},  {"add", runAdd},
      {"current", runCurrent}, {"remove", runRemove}, {"rename", runRename}};
  const auto found = kCommands.find(command);
  if (found == kCommands.end()) throw UsageError("no command \"" + command + "\"");
  const Arguments rest(all.begin() + 1, all.end());
  for (const std::string& arg : rest) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
  }
  return found->second(rest);
}

}  // namespace
}  // namespace rotela::logo

int main(int argc, char** argv) {
  using namespace rotela::logo;
  try {
    return run(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "rotela-logo: %s\n\n%s", error.what(), usageText().c_str());
    return 2;
  } catch (const LogoError& error) {
    std::fprintf(stderr, "rotela-logo: %s\n", error.what());
  } catch (const rotela::archive::ArchiveError& error) {
    std::fprintf(stderr, "rotela-logo: %s\n", error.what());
  } catch (const rotela::Failure& failure) {
    std::fprintf(stderr, "rotela-logo: %s\n", failure.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rotela-logo: not enough memory\n");
  }
  return 1;
}
