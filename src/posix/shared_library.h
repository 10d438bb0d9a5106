// A shared library loaded while the program runs (dlopen), for what only some
// runs need: libnbd for containers, the sound library for the speaker.
#pragma once

#include <string>

namespace rotela::posix {

class SharedLibrary {
 public:
  /// Loads `name` ("libnbd.so.0"), resolving every symbol now; check loaded().
  explicit SharedLibrary(const std::string& name);
  /// The library stays loaded, as a linked one would: what it gave may still run.
  ~SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  [[nodiscard]] bool loaded() const { return handle_ != nullptr; }
  /// Why it could not be loaded: the loader's message.
  [[nodiscard]] const std::string& error() const { return error_; }

  /// Sets `function` to the library's `name`; false when it has none.
  template <typename Function>
  [[nodiscard]] bool find(Function*& function, const char* name) const {
    function = reinterpret_cast<Function*>(symbol(name));
    return function != nullptr;
  }

 private:
  [[nodiscard]] void* symbol(const char* name) const;

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace rotela::posix
