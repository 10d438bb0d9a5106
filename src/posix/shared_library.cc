#include "posix/shared_library.h"

#include <dlfcn.h>

namespace rotela::posix {

SharedLibrary SharedLibrary::load(const char* name) {
  SharedLibrary library;
  library.handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace rotela::posix
