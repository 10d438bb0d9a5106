/*
 * Stages that test files by opening them, and the backup copy that depends on the result. A failed
 * opening leaves its stage as a raised error, so probeBackup has to run before backupWinCom, which
 * copies unless the flag is set.
 */
#include "rotation/windows_files.h"

namespace rotela::rotation {

dos::Text backupCommand() {
  return "copy " + dos::Text(kWinComPath) + " " + dos::Text(kBackupPath) + " > nul";
}

void probeFile(dos::FileSystem& files, std::string_view dos_path) {
  (void)files.openForReading(dos_path);
}

Next probeWinCnf(Run& run) {
  probeFile(run.host.files, kWinCnfPath);
  return Next::stage;
}

Next probeBackup(Run& run) {
  probeFile(run.host.files, kBackupPath);
  // Reached only when the opening raised nothing; otherwise the flag keeps its initial false.
  run.backup_found = true;
  return Next::stage;
}

Next probeWinCom(Run& run) {
  probeFile(run.host.files, kWinComPath);
  return Next::stage;
}

Next backupWinCom(Run& run) {
  if (run.backup_found) return Next::stage;
  run.host.console.printLine("");
  run.host.console.printLine("Saving WIN.COM as WINCOM.SAV  --  This is only done once!");
  run.command(backupCommand());
  return Next::stage;
}

}  // namespace rotela::rotation
