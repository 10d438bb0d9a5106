// The floor of a rotation: the same tree of processes as one run of rotela,
// each doing nothing else. rotela starts the interpreter four times, and three
// of those start an archive tool (listing, comment, extraction; the fourth
// joins WIN.COM with the interpreter's own COPY): 1 + 4 + 3 processes.
//
// Usage: floor [TOOL]            the whole tree; the three tools are TOOL when given
//        floor child N [TOOL]    one interpreter, which starts a tool when N < 3
//        floor tool              one tool
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

// Starts `program` with `argv` and waits for it, as rotela and the interpreter
// do for their children.
static void run(char* program, char* argv[]) {
  pid_t pid = 0;
  if (posix_spawn(&pid, program, NULL, NULL, argv, environ) != 0) exit(1);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) exit(1);
}

int main(int argc, char** argv) {
  char* self = argv[0];
  if (argc <= 2 && (argc == 1 || strcmp(argv[1], "tool") != 0)) {
    char* tool = argc == 2 ? argv[1] : NULL;
    char* numbers[] = {"0", "1", "2", "3"};
    for (int i = 0; i < 4; ++i) {
      char* child[] = {self, "child", numbers[i], tool, NULL};
      run(self, child);
    }
  } else if (argc >= 3 && strcmp(argv[1], "child") == 0 && atoi(argv[2]) < 3) {
    char* tool[] = {argc > 3 ? argv[3] : self, "tool", NULL};
    run(tool[0], tool);
  }
  return 0;
}
