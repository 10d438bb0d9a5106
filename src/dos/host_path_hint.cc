/*
 * Finds the host path to show for a DOS path by resolving ever shorter heads of it; each name
 * taken off goes, in upper case, in front of the tail.
 */
#include "dos/host_path_hint.h"

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/text.h"

namespace rotela::dos {

std::string hostPathHint(const DosDrives& drives, std::string_view dos_path) {
  // Takes names off the end until what is left resolves, then puts them back.
  std::string_view head = dos_path;
  std::string tail;
  for (;;) {
    try {
      std::string path = drives.resolve(head).path;
      if (!tail.empty() && !path.ends_with('/')) path += '/';
      return path + tail;
    } catch (const Failure&) {
    }
    const std::size_t start = head.size() >= 2 && head[1] == ':' ? 2 : 0;
    const std::size_t cut = head.find_last_of("\\/");
    if (cut == std::string_view::npos || cut < start || head.size() <= start + 1)
      return cp437ToUtf8(dos_path);
    const std::string name = cp437ToUtf8(upperCase(head.substr(cut + 1)));
    if (!name.empty()) tail = tail.empty() ? name : name + "/" + tail;
    // The drive's root keeps its separator: "C:\NEW" leaves "C:\", as "C:" alone would mean the
    // current directory.
    head = head.substr(0, cut == start ? cut + 1 : cut);
  }
}

}  // namespace rotela::dos
