// The failure that an action raises, for the tests of the layers that raise them.
#pragma once

#include <functional>

#include "dos/dos_error.h"

namespace rotela::test {

/// The code that `action` raises, or ErrorCode{} when it raises none.
inline dos::ErrorCode raisedCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const dos::Failure& failure) {
    return failure.code();
  }
  return dos::ErrorCode{};
}

}  // namespace rotela::test
