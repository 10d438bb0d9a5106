/*
 * Answers a command line that only asks for the usage or the version, by exact match on its single
 * argument. Anything else gives nullopt, and the caller goes on with the run.
 */
#include "app/help.h"

#include <string_view>

#ifndef ROTELA_VERSION
// Must be a string literal, because the version text is joined to it at compile time; this default
// gives "rotela 3.1".
#define ROTELA_VERSION "3.1"
#endif

namespace rotela::app {
namespace {

constexpr std::string_view kUsage =
    "Usage: rotela [{*}][LOGO-DIRECTORY]\n"
    "Installs the next logo of LOGO-DIRECTORY\\RLE.ZIP (default \\windows\\rle\\) into\n"
    "\\windows\\WIN.COM on the current DOS drive, and records it as the archive's comment.\n"
    "  {*}  quiet: no banner and no oversize messages\n"
    "The drive is the folder DOSDRIVE_C (or the working directory), or the FAT disk\n"
    "image it names; it holds WINDOWS\\WIN.COM, WINDOWS\\SYSTEM\\WIN.CNF,\n"
    "WINDOWS\\SYSTEM\\VGALOGO.LGO and WINDOWS\\RLE\\RLE.ZIP.\n"
    "Settings: DOSDRIVE, DOSDRIVE_C..., DOSDRIVE_C_PARTITION..., COMSPEC, ROTELA_SOUND,\n"
    "ROTELA_STATUS, ROTELA_EXIT_STATUS, ROTELA_LOCK_WAIT, ROTELA_DEBUG.\n"
    "See rotela(1).\n";

}  // namespace

std::optional<std::string> helpRequest(int argc, char** argv) {
  // A count of 2 is the program's name and one argument, so "--help" followed by a second word is
  // not a help request.
  if (argc != 2) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h" || argument == "/?") return std::string(kUsage);
  if (argument == "--version") return "rotela " ROTELA_VERSION "\n";
  return std::nullopt;
}

}  // namespace rotela::app
