// The image layer's old name for a refusal, kept only while the files that
// still spell it are being changed: it is posix::Refusal itself, so a catch of
// it catches every refusal.
#pragma once

#include "posix/refusal.h"

namespace rotela::image {

using ImageError = posix::Refusal;

}  // namespace rotela::image
