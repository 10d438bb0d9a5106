// Wall-clock times in the host's local zone, as TZ (or, unset, /etc/localtime)
// names it.
#pragma once

#include <ctime>

namespace rotela::posix {

/// The local time that the wall-clock `fields` name (tm_year from 1900,
/// tm_mon from 0; tm_isdst, tm_wday and tm_yday are ignored), with fields out
/// of range carried over as mktime carries them (31 February is 3 March), and
/// a time that the zone skips (the hour a clock is put forward) moved as mktime
/// moves it. Unlike mktime, which with TZ unset looks at /etc/localtime again
/// on every call, it reads the zone once; the program's environment is left as
/// it is.
[[nodiscard]] std::tm localTimeOf(std::tm fields);

}  // namespace rotela::posix
