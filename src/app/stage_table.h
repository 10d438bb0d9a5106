// The run as a table of stages: each row says its label, its stage and what a
// failure under that label does.
#pragma once

#include <span>

#include "app/failure_trap.h"

namespace rotela::app {

struct Stage {
  rotation::Label label;
  rotation::Next (*run)(rotation::Run&);
  FailurePolicy on_failure;
};

/// The stages in the order they run; the last row is the finish.
[[nodiscard]] std::span<const Stage> stageTable();

}  // namespace rotela::app
