// Copies of an image that cost what the host allows: a reflink clone where the
// file system shares blocks, else a copy of the data that keeps the holes.
#pragma once

#include <cstdint>
#include <string>

namespace rotela::image {

/// Shows how far a long copy has come, on a terminal only.
class CopyProgress {
 public:
  /// `what` names the copy ("copying win31.img"); shows on `fd` when it is a
  /// terminal and the copy takes longer than a moment.
  CopyProgress(std::string what, int fd);
  ~CopyProgress();
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;
  void update(std::uint64_t done_bytes, std::uint64_t total_bytes);

 private:
  std::string what_;
  int fd_ = -1;
  std::int64_t start_ns_ = 0;
  int shown_percent_ = -1;
};

/// Makes `to` (empty) hold `length` bytes of `from` starting at `from_offset`,
/// written at `to_offset`: a clone where the host can, else a copy of the data
/// that leaves holes as holes. Raises ImageError (naming `label`) on a fault,
/// and says so when the disk is full.
void copyRange(int from, std::uint64_t from_offset, std::uint64_t length, int to,
               std::uint64_t to_offset, const std::string& label, CopyProgress* progress);

/// Whether the last copyRange was a clone (for the benchmark's report).
[[nodiscard]] bool lastCopyWasClone();

}  // namespace rotela::image
