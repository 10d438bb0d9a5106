/*
 * Tests that a file opens by opening it and dropping the handle at once; a DOS failure becomes a
 * diagnostic and false, not an exception.
 */
#include "rotation/file_note.h"

#include <string>

#include "console/diagnostic.h"
#include "dos/dos_error.h"

namespace rotela::rotation {

bool opensOrIsNoted(dos::FileSystem& files, std::string_view dos_path) {
  try {
    (void)files.openForReading(dos_path);
    return true;
  } catch (const dos::Failure& failure) {
    console::diagnose("cannot open " + files.hostPathHint(dos_path) + ": " +
                      std::string(dos::errorMessage(failure.code())));
    return false;
  }
}

}  // namespace rotela::rotation
