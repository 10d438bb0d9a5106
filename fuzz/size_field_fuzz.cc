// Fuzzes the size field: any bytes read as a number or raise a code.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "dos/dos_error.h"
#include "rotation/size_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const float value = rotela::rotation::readSizeField(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!std::isfinite(value)) __builtin_trap();
  } catch (const rotela::dos::Failure& failure) {
    if (failure.code() != rotela::dos::ErrorCode::overflow) __builtin_trap();
  }
  return 0;
}
