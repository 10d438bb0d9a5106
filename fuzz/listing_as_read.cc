/*
 * Runs rotela's ListingReader over a host file and copies each classified line into plain types
 * that need none of its headers; lines read before a Failure are kept.
 */
#include "listing_as_read.h"

#include <fcntl.h>

#include "dos/dos_error.h"
#include "dos/posix_file_system.h"
#include "rotation/catalogue.h"
#include "rotation/listing_reader.h"

namespace rotela::fuzz {

ListingAsRead readListingFile(const std::string& host_path) {
  ListingAsRead result;
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  try {
    ListingReader reader(inputFileFromDescriptor(fd, true));
    while (!reader.atEnd()) {
      const ListingLine line = readListingLine(upperCase(reader.readLine()));
      // The cast needs both Kind enums to keep the same values.
      result.lines.push_back({static_cast<LineAsRead::Kind>(line.kind), line.size});
    }
  } catch (const Failure&) {
    result.raised = true;
  }
  return result;
}

}  // namespace rotela::fuzz
