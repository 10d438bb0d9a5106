/*
 * Passes the arguments to runPkunzip and exits with its status.
 */
#include "archive/tool_run.h"

int main(int argc, char** argv) { return rotela::archive::runPkunzip(argc, argv); }
