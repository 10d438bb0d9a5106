# Fails when a source file outside src/posix includes a host header of its
# own: the host's calls, flags and types come with posix's headers, so that a
# port replaces that folder alone.
#   cmake -DSOURCES=<folder holding src/> -P host_includes.cmake
# The headers: <unistd.h>, <fcntl.h>, <sys/*.h>, <spawn.h>, <termios.h>,
# <poll.h>, <dlfcn.h>, <dirent.h>, Linux's own <linux/*.h>, and the signals'
# <signal.h>, <csignal> and <pthread.h> (posix's handlers and masks).
set(forbidden "unistd|fcntl|sys/[a-z_]+|spawn|termios|poll|dlfcn|dirent|linux/[a-z_]+|signal|pthread")
file(GLOB_RECURSE files RELATIVE "${SOURCES}" "${SOURCES}/src/*.cc" "${SOURCES}/src/*.h")
set(found "")
foreach(file IN LISTS files)
  if(file MATCHES "^src/posix/")
    continue()
  endif()
  file(STRINGS "${SOURCES}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<((${forbidden})\\.h|csignal)>")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "host headers outside src/posix (take them from posix's headers):${found}")
endif()
message(STATUS "no host header outside src/posix")
