// The floor of a rotation: the same tree of processes as one run of rotela,
// each doing nothing else. rotela starts the interpreter four times, and three
// of those start an archive tool (listing, comment, extraction; the fourth
// joins WIN.COM with the interpreter's own COPY): 1 + 4 + 3 processes.
//
// Usage: floor              the whole tree
//        floor child N      one interpreter, which starts a tool when N < 3
//        floor tool         one tool
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

// Starts this program again with `argv` and waits for it, as rotela and the
// interpreter do for their children.
static void runSelf(char* self, char* argv[]) {
  pid_t pid = 0;
  if (posix_spawn(&pid, self, NULL, NULL, argv, environ) != 0) exit(1);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) exit(1);
}

int main(int argc, char** argv) {
  char* self = argv[0];
  if (argc == 1) {
    char* numbers[] = {"0", "1", "2", "3"};
    for (int i = 0; i < 4; ++i) {
      char* child[] = {self, "child", numbers[i], NULL};
      runSelf(self, child);
    }
  } else if (argc == 3 && strcmp(argv[1], "child") == 0 && atoi(argv[2]) < 3) {
    char* tool[] = {self, "tool", NULL};
    runSelf(self, tool);
  }
  return 0;
}
