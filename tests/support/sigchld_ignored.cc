// sigchld_ignored PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with SIGCHLD ignored, as some daemons and shells start their
// children: the host then reaps PROGRAM's own children before it can wait
// for them.
#include <signal.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  signal(SIGCHLD, SIG_IGN);
  execv(argv[1], argv + 1);
  return 127;
}
