// Linked into a test build of a program in place of the run-time's operator
// new: ROTELA_TEST_FAIL_ALLOCATION=N makes the Nth allocation of the process
// fail (once) with std::bad_alloc, and =count writes how many allocations the
// process made to standard error when it ends. A static program cannot be
// given a shim with LD_PRELOAD, so the shim is linked in.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

long allocations = 0;

// -2 until the setting is read, -1 when nothing is to fail, 0 to count.
long failAt() {
  static long fail_at = -2;
  if (fail_at == -2) {
    const char* value = std::getenv("ROTELA_TEST_FAIL_ALLOCATION");  // getenv does not allocate
    fail_at = !value ? -1 : std::strcmp(value, "count") == 0 ? 0 : std::atol(value);
  }
  return fail_at;
}

struct CountAtExit {
  ~CountAtExit() {
    if (failAt() != 0) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "allocations: %ld\n", allocations);
    if (length > 0) (void)!::write(STDERR_FILENO, line, static_cast<size_t>(length));
  }
} count_at_exit;

}  // namespace

void* operator new(std::size_t size) {
  if (++allocations == failAt()) throw std::bad_alloc();
  if (void* bytes = std::malloc(size ? size : 1)) return bytes;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void* bytes) noexcept { std::free(bytes); }
void operator delete[](void* bytes) noexcept { std::free(bytes); }
void operator delete(void* bytes, std::size_t) noexcept { std::free(bytes); }
void operator delete[](void* bytes, std::size_t) noexcept { std::free(bytes); }
