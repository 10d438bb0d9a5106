#include "rotation/installation.h"

namespace rotela {

std::array<Text, 3> installCommands(std::string_view chosen_logo, std::string_view logo_dir) {
  const Text logo(chosen_logo);
  const Text dir(logo_dir);
  return {
      "ECHO " + logo + " | PKZIP -Z " + dir + "RLE > nul",
      "PKUNZIP " + dir + "RLE " + logo + " > nul",
      "COPY /B \\windows\\system\\win.cnf+\\windows\\system\\vgalogo.lgo+" + logo +
          " \\windows\\WIN.COM > nul",
  };
}

Next installLogo(Run& run) {
  for (const Text& command : installCommands(run.chosen_logo, run.logo_dir)) run.command(command);
  run.host.files.remove(run.chosen_logo);
  return Next::finish;
}

}  // namespace rotela
