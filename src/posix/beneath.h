// Opening a path that must stay inside a folder: links are followed only while
// they lead to places inside it.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace rotela::posix {

/// Opens `relative` ('/'-separated, "" for the folder itself) below the folder
/// open as `root`, as openat does with `flags` and `mode`, except that the
/// path, with every link on it, must stay beneath `root`: one that leads out,
/// or an absolute link, fails with EXDEV. Uses openat2 where the kernel has
/// it, else `openByWalk`. Gives the new descriptor (close-on-exec), or -1 with errno.
[[nodiscard]] int openBeneath(int root, std::string_view relative, int flags, mode_t mode = 0);

/// The call that a failure of `openBeneath` is reported as: "openat2", or
/// "openat" where the walk stands in for it.
[[nodiscard]] const char* openBeneathCall();

/// The same without openat2: a walk one name at a time with O_NOFOLLOW, where a
/// link's text is applied in place of its name.
[[nodiscard]] int openByWalk(int root, std::string_view relative, int flags, mode_t mode = 0);

}  // namespace rotela::posix
