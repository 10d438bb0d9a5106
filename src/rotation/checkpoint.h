// The checkpoint label in force, which the failure trap reads with a failure.
#pragma once

#include <cstdint>
#include <exception>

namespace rotela::rotation {

/// Labels of the run's steps, as the failure report prints them.
enum class Label : std::int32_t {
  start = 0,
  win_cnf = 50,
  backup_probe = 100,
  win_com = 125,
  backup = 150,
  listing = 200,
  rotation = 300,
  finish = 16000,
};

/// The label of the step in progress.
class Checkpoint {
 public:
  [[nodiscard]] Label label() const { return label_; }
  void set(Label label) { label_ = label; }

 private:
  Label label_ = Label::start;
};

/// Puts label 16000 in force while the alert or the banner's tag run,
/// whichever step called them, and gives the caller's label back when they
/// return. A failure unwinding through it leaves 16000 for the trap to read.
class FinishLabelScope {
 public:
  explicit FinishLabelScope(Checkpoint& checkpoint)
      : checkpoint_(checkpoint), caller_(checkpoint.label()) {
    checkpoint_.set(Label::finish);
  }
  ~FinishLabelScope() {
    if (std::uncaught_exceptions() == exceptions_) checkpoint_.set(caller_);
  }
  FinishLabelScope(const FinishLabelScope&) = delete;
  FinishLabelScope& operator=(const FinishLabelScope&) = delete;

 private:
  Checkpoint& checkpoint_;
  Label caller_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace rotela::rotation
