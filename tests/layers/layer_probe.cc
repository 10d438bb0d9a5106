// Built only by the layers test, which expects it not to build: the rotation
// layer cannot see the program above it.
#include "app/driver.h"
