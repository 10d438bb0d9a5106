// Standard input, output and error that are there, even when the program was
// started with them closed.
#pragma once

namespace rotela::posix {

/// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
/// that no file the program opens later takes one of their numbers, where a
/// child would meet it as its standard input or output (or lose it to
/// close-on-exec). Call first thing in main; a failure leaves that one closed.
void keepStandardDescriptors();

}  // namespace rotela::posix
