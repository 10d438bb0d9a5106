// Why an image drive cannot be used, as a message for the user.
#pragma once

#include "posix/refusal.h"

namespace rotela::image {

/// A refusal or a failure of an image drive: the image is left as it was, and
/// the message says why and, where there is one, what to do.
class ImageError : public posix::Refusal {
 public:
  using Refusal::Refusal;
};

}  // namespace rotela::image
