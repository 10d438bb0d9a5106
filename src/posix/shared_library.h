// A shared library loaded while the program runs, for the optional ones (ALSA
// for the alert's sound, libnbd for disk containers) that a run without them
// never loads. The image layer's libnbd may take this too.
#pragma once

#include <type_traits>

namespace rotela::posix {

class SharedLibrary {
 public:
  /// Loads `name` with every symbol bound now, kept to itself (dlopen
  /// RTLD_NOW | RTLD_LOCAL); one that is not loaded() when the host has none.
  /// It stays loaded to the end of the program, as a linked one would.
  [[nodiscard]] static SharedLibrary load(const char* name);

  [[nodiscard]] bool loaded() const { return handle_ != nullptr; }

  /// Sets `call` to the symbol `name` of the library (dlsym); false, and
  /// `call` null, when it is missing or the library is not loaded.
  template <typename Call>
  bool find(Call& call, const char* name) const {
    static_assert(std::is_pointer_v<Call>);
    call = reinterpret_cast<Call>(symbol(name));
    return call != nullptr;
  }

 private:
  [[nodiscard]] void* symbol(const char* name) const;
  void* handle_ = nullptr;
};

}  // namespace rotela::posix
