/*
 * Applies a set of edits to an archive by writing a complete new one through a ReplacingFile. The
 * old members are walked in directory order, each dropped, written anew or copied; added members
 * follow, then the comment. The new file takes the old one's place only at the commit, so an
 * exception before it leaves the old archive standing.
 */
#include "logo/archive_update.h"

#include <ctime>

#include "archive/zip_archive.h"
#include "archive/zip_writer.h"
#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/replacing_file.h"
#include "posix/files.h"
#include "posix/refusal.h"

namespace rotela::logo {

void writeEdit(const ArchivePlace& place, const LogoArchive* old, const ArchiveEdit& edit) {
  const dos::HostName& host = place.host;
  // Read-only as the DOS attribute is, as PKZIP refuses it: whoever runs the tool.
  if (struct stat st{}; host.folder && host.exists &&
                        posix::statAt(host.folder->get(), host.entry.c_str(), st, true) &&
                        dos::isReadOnly(host, st)) {
    throw posix::Refusal(place.shown + " is read-only; it was left as it was");
  }
  // Done before the new file is opened, so an old archive that fails here costs no writing.
  if (old) old->checkWhole();
  // One time for all new data, so members written in the same edit carry the same stamp.
  const std::time_t now = std::time(nullptr);
  try {
    dos::ReplacingFile file(host);
    archive::ZipWriter writer(file.descriptor(), place.shown);
    const std::uint64_t count = old ? old->memberCount() : 0;
    for (std::uint64_t index = 0; index < count; ++index) {
      // The order settles an index named in several edits: removal wins over replacement, and
      // replacement over renaming.
      if (edit.removed.count(index)) continue;
      if (const auto replaced = edit.replaced.find(index); replaced != edit.replaced.end()) {
        writer.addDeflated(replaced->second.name, replaced->second.bytes, now);
      } else if (const auto renamed = edit.renamed.find(index); renamed != edit.renamed.end()) {
        old->copyMember(index, writer, renamed->second);
      } else {
        old->copyMember(index, writer);
      }
    }
    for (const NewMember& member : edit.added) writer.addDeflated(member.name, member.bytes, now);
    const std::optional<std::string> old_comment = old ? old->comment() : std::nullopt;
    // A comment that is set but empty replaces the old one; only an unset one keeps it.
    writer.finish(edit.comment ? *edit.comment : old_comment.value_or(std::string()));
    // Must come after finish, which completes the archive that is put in place.
    file.commit();
  } catch (const dos::Failure& failure) {
    throw posix::Refusal(place.shown +
                         ": cannot write it: " + std::string(dos::errorMessage(failure.code())));
  }
}

}  // namespace rotela::logo
