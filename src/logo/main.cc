// rotela-logo: makes, checks, shows and adds Windows 3.1 startup logos.
#include <cstdio>
#include <cstring>
#include <map>

#include "archive/archive_error.h"
#include "dos/dos_error.h"
#include "dos/text.h"
#include "image/image_drive.h"
#include "logo/bmp.h"
#include "logo/commands.h"
#include "logo/options.h"
#include "rotation/command_line.h"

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
      {"make", runMake}, {"show", runShow}, {"check", runCheck}, {"add", runAdd}, {"current", runCurrent}};
  const auto found = kCommands.find(command);
  if (found == kCommands.end()) throw UsageError("no command \"" + command + "\"");
  const Arguments rest(all.begin() + 1, all.end());
  for (const std::string& arg : rest) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    }
  }
  if (command != "current" && command != "check") return found->second(rest);
  // On a drive that is a disk image, the files are read from a copy of them.
  const std::vector<std::string> operands = parseArguments(rest, {}, {}).operands;
  const std::string logo_dir =
      command == "current" && !operands.empty() ? upperCase(operands[0]) : std::string();
  return image::readFromImageDrive(normaliseLogoDir(logo_dir), "rotela-logo",
                                   [&] { return found->second(rest); });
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
