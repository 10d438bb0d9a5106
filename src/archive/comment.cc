
/*
 * Makes standard input an archive's comment: the path is resolved, then the read-only state and
 * the comment's length are checked, all before the archive is opened for the change.
 */
#include "archive/archive_error.h"
#include "archive/archive_name.h"
#include "archive/archive_tools.h"
#include "archive/zip_archive.h"
#include "dos/host_file.h"
#include "dos/file_system.h"
#include "posix/files.h"

namespace rotela::archive {

dos::Text commentFromInput(std::string_view input) {
  // CR LF is tested first, since the single-character test would take its LF and leave the CR.
  // Input ending in two LFs keeps one.
  if (input.ends_with("\r\n")) {
    input.remove_suffix(2);
  } else if (input.ends_with('\n') || input.ends_with('\r')) {
    input.remove_suffix(1);
  }
  return dos::Text(input);
}

void recordComment(const dos::DosDrives& drives, std::string_view archive, std::string_view input,
                   ToolOutput& out) {
  const dos::Text path = withDefaultExtension(archive);
  const dos::HostName host = resolveArchive(drives, path);
  // Read-only as the DOS attribute is: refused whoever runs the tool.
  if (struct stat st{}; posix::statAt(host.folder->get(), host.entry.c_str(), st, true) &&
                        dos::isReadOnly(host, st)) {
    giveUp(path + " is read-only; its comment was left as it was");
  }
  const dos::Text comment = commentFromInput(input);
  // Measured after the line end is gone, so a comment of exactly the limit plus CR LF still
  // passes.
  if (comment.size() > kMaxCommentBytes) giveUp("The comment is longer than 65,535 bytes");

  ZipArchive zip(host, path);
  zip.setComment(comment);
  zip.commit();
  out.line("Comment recorded in " + path);
}

}  // namespace rotela::archive
