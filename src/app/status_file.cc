/*
 * Writes the outcome line and turns a dos::Failure into a diagnostic, so a bad path leaves the
 * exit status alone. Running out of memory still reaches the caller.
 */
#include "app/status_file.h"

#include <string>

#include "console/diagnostic.h"
#include "dos/dos_error.h"
#include "dos/user_file.h"

namespace rotela::app {

void writeStatusFile(const char* host_path, std::string_view outcome) {
  try {
    dos::writeUserFile(host_path, std::string(outcome) + "\n");
  } catch (const dos::Failure& failure) {
    console::diagnose("cannot write the status file " + std::string(host_path) + ": " +
                      std::string(dos::errorMessage(failure.code())));
  }
}

}  // namespace rotela::app
