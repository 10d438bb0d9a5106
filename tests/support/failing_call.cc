// rotela with one host call of its SystemCalls table made to fail, for the
// tests that fail each call in turn through a whole rotation:
// ROTELA_TEST_FAIL_CALL=NAME:N:ERRNO fails the Nth call of NAME (once) with
// ERRNO, and =count writes how often the run made each call to standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program.h"
#include "posix/system_calls.h"

namespace {

struct Setting {
  std::string name;  // empty: nothing fails
  long nth = 0;
  int error = EIO;
  bool counting = false;
} setting;

// One replacement for each entry: counts its calls and fails the chosen one.
// The spawn calls give their error as the result; the others -1 (or nullptr)
// and errno.
template <auto Entry, typename Call>
struct Failing;

template <auto Entry, typename R, typename... A>
struct Failing<Entry, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static inline long calls = 0;
  static inline const char* name = nullptr;
  static R call(A... arguments) {
    ++calls;
    if (!setting.counting && setting.name == name && calls == setting.nth) {
      if constexpr (std::is_same_v<R, int>) {
        if (std::strncmp(name, "posix_spawn", 11) == 0 || std::strcmp(name, "adddup2") == 0) {
          return setting.error;
        }
      }
      errno = setting.error;
      if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        return static_cast<R>(-1);
      }
    }
    return original(arguments...);
  }
  static void install(const char* entry_name) {
    rotela::posix::SystemCalls& calls_table = rotela::posix::systemCalls();
    name = entry_name;
    original = calls_table.*Entry;
    calls_table.*Entry = &call;
  }
  static void report() {
    if (calls > 0) std::fprintf(stderr, "calls: %s %ld\n", name, calls);
  }
};

#define ROTELA_EACH_CALL(X)                                                                       \
  X(openat)                                                                                       \
  X(close)                                                                                        \
  X(read)                                                                                         \
  X(write)                                                                                        \
  X(fchmod) X(unlinkat) X(posix_spawn) X(adddup2) X(waitpid) X(lseek) X(fstatat) X(fstat)         \
      X(faccessat) X(ftruncate) X(fsync) X(fchown) X(linkat) X(renameat) X(flock) X(mkdirat)      \
          X(pread) X(pwrite) X(fcntl_lock) X(mkdtemp) X(fork) X(bind) X(pipe) X(renameat2)        \
              X(tcgetattr) X(tcsetattr) X(ioctl) X(poll) X(copy_file_range) X(openat2)            \
                  X(readlinkat) X(fdopendir) X(readdir) X(realpath) X(getcwd) X(fcntl) X(statvfs) \
                      X(isatty) X(tcgetpgrp) X(ttyname) X(socket) X(listen) X(listxattr)          \
                          X(getxattr) X(fsetxattr) X(memfd_create)

#define ROTELA_FAILING(entry) \
  Failing<&rotela::posix::SystemCalls::entry, decltype(rotela::posix::SystemCalls::entry)>

void installAll() {
#define ROTELA_INSTALL(entry) ROTELA_FAILING(entry)::install(#entry);
  ROTELA_EACH_CALL(ROTELA_INSTALL)
#undef ROTELA_INSTALL
}

void reportAll() {
#define ROTELA_REPORT(entry) ROTELA_FAILING(entry)::report();
  ROTELA_EACH_CALL(ROTELA_REPORT)
#undef ROTELA_REPORT
}

void readSetting() {
  const char* value = std::getenv("ROTELA_TEST_FAIL_CALL");
  if (!value) return;
  const std::string text = value;
  if (text == "count") {
    setting.counting = true;
    return;
  }
  const std::size_t first = text.find(':');
  const std::size_t second = text.find(':', first + 1);
  setting.name = text.substr(0, first);
  setting.nth = std::atol(text.substr(first + 1, second - first - 1).c_str());
  if (second != std::string::npos) setting.error = std::atoi(text.c_str() + second + 1);
}

}  // namespace

int main(int argc, char** argv) {
  readSetting();
  installAll();
  const int status = rotela::app::runProgram(argc, argv);
  if (setting.counting) reportAll();
  return status;
}
