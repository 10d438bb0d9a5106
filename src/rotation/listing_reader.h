// Reading the listing file line by line, as DOS text: CR ends a line, a
// Ctrl-Z ends the file, NULs are dropped.
#pragma once

#include <array>
#include <memory>

#include "dos/file_system.h"
#include "dos/text.h"
#include "listing/listing_format.h"

namespace rotela::rotation {

class ListingReader {
 public:
  explicit ListingReader(std::unique_ptr<dos::InputFile> file) : file_(std::move(file)) {}

  /// True when no byte remains or the next byte is a Ctrl-Z.
  [[nodiscard]] bool atEnd();

  /// The next line, without the CR (and the LF after it) that ends it. An LF
  /// is kept as an ordinary byte, and so is a CR right after a kept LF.
  [[nodiscard]] dos::Text readLine();
  /// The same into `line`, whose room is used again: no allocation a line.
  void readLine(dos::Text& line);

 private:
  // The next byte without taking it; -1 at the physical end.
  int peek();
  void take() { ++position_; }

  std::unique_ptr<dos::InputFile> file_;
  std::array<char, 8192> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace rotela::rotation
