/*
 * Loads a library with dlopen, keeps the loader's message on failure, and looks up symbols.
 */
#include "posix/shared_library.h"

#include <dlfcn.h>

namespace rotela::posix {

SharedLibrary::SharedLibrary(const std::string& name)
    : handle_(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) {
    const char* why = ::dlerror();
    // A std::string must not be built from null.
    error_ = why ? why : name + " cannot be loaded";
  }
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace rotela::posix
