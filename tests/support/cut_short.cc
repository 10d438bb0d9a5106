// cut_short LIMIT_BYTES PROGRAM [ARGUMENT...]
//
// A tool that crashes half way: runs PROGRAM with every file it writes capped
// at LIMIT_BYTES, so that the write which crosses the cap kills it (SIGXFSZ,
// no clean-up, no core), and then kills itself with SIGKILL, whatever became
// of PROGRAM. Standing in for PKZIP or PKUNZIP in a copy of the helper folder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit no_core{0, 0};
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_FSIZE, &cap);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  raise(SIGKILL);
  return 1;
}
