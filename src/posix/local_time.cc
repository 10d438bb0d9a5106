#include "posix/local_time.h"

#include <time.h>

namespace rotela::posix {
namespace {

bool sameWallTime(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

std::tm localTimeOf(std::tm fields) {
  // The fields carried over by the calendar alone, as if the zone were UTC.
  std::tm wall = fields;
  wall.tm_isdst = 0;
  const std::time_t as_utc = ::timegm(&wall);
  // The instant that names them here, at the zone's offset then: localtime_r
  // reads the zone once, where mktime would look at it each time.
  std::tm local{};
  if (as_utc != -1 && ::localtime_r(&as_utc, &local)) {
    const std::time_t at = as_utc - local.tm_gmtoff;
    if (::localtime_r(&at, &local) && sameWallTime(local, wall)) return local;
  }
  // No instant has these fields (the zone skips them), or the offset changed
  // in between (near a change of the clocks): mktime decides.
  fields.tm_isdst = -1;
  const std::time_t when = std::mktime(&fields);
  local = {};
  (void)::localtime_r(&when, &local);
  return local;
}

}  // namespace rotela::posix
