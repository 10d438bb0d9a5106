/*
 * Hands the host's arguments to runProgram and returns its exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) { return rotela::app::runProgram(argc, argv); }
