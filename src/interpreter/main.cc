/*
 * Hands the arguments to runInterpreter and exits with its status.
 */
#include "interpreter/interpreter.h"

int main(int argc, char** argv) { return rotela::interpreter::runInterpreter(argc, argv); }
