// Shrink: LZW whose code size grows only when the compressor says so (256
// then 1) and whose table is cleared of its leaves when it says so (256 then
// 2), the freed codes used again from the lowest up.
#include <array>
#include <cstdint>
#include <memory>

#include "archive/bit_input.h"
#include "archive/member_data.h"
#include "archive/output_window.h"

namespace rotela::archive {
namespace {

constexpr int kFirstCodeBits = 9;
constexpr int kLastCodeBits = 13;
constexpr std::uint32_t kCodes = 1u << kLastCodeBits;
constexpr std::uint32_t kControl = 256;
constexpr std::uint32_t kFirstFree = 257;
constexpr std::uint16_t kUnused = 0xFFFF;

[[noreturn]] void damaged() { throw DataError{DataFault::damaged}; }

// The table: each code past the bytes is a string, its parent's and one byte more.
class CodeTable {
 public:
  CodeTable() {
    parent_.fill(kUnused);
    for (std::uint32_t code = 0; code < kControl; ++code) {
      byte_[code] = static_cast<std::uint8_t>(code);
      first_[code] = static_cast<std::uint8_t>(code);
    }
  }

  [[nodiscard]] bool defined(std::uint32_t code) const {
    return code < kControl || (code >= kFirstFree && parent_[code] != kUnused);
  }
  /// The lowest free code; kCodes when the table is full.
  [[nodiscard]] std::uint32_t nextFree() const { return next_free_; }
  [[nodiscard]] std::uint8_t first(std::uint32_t code) const { return first_[code]; }

  /// Adds `parent` followed by `byte` at the lowest free code, if there is one.
  void add(std::uint32_t parent, std::uint8_t byte) {
    if (next_free_ == kCodes) return;
    parent_[next_free_] = static_cast<std::uint16_t>(parent);
    byte_[next_free_] = byte;
    first_[next_free_] = first_[parent];
    findFree(next_free_ + 1);
  }

  /// Frees every code that no other extends, except `keep`: the code just
  /// read, whose string the next one extends.
  void clearLeaves(std::uint32_t keep) {
    std::array<bool, kCodes> extended{};
    for (std::uint32_t code = kFirstFree; code < kCodes; ++code) {
      if (parent_[code] != kUnused) extended[parent_[code]] = true;
    }
    for (std::uint32_t code = kFirstFree; code < kCodes; ++code) {
      if (!extended[code] && code != keep) parent_[code] = kUnused;
    }
    findFree(kFirstFree);
  }

  /// Puts the string of `code` out.
  void write(std::uint32_t code, OutputWindow& out) {
    std::uint32_t length = 0;
    for (; code >= kControl; code = parent_[code]) stack_[length++] = byte_[code];
    out.put(static_cast<std::uint8_t>(code));
    while (length > 0) out.put(stack_[--length]);
  }

 private:
  void findFree(std::uint32_t from) {
    next_free_ = from;
    while (next_free_ < kCodes && parent_[next_free_] != kUnused) ++next_free_;
  }

  std::array<std::uint16_t, kCodes> parent_;
  std::array<std::uint8_t, kCodes> byte_{};
  std::array<std::uint8_t, kCodes> first_{};
  std::array<std::uint8_t, kCodes> stack_{};
  std::uint32_t next_free_ = kFirstFree;
};

}  // namespace

void unshrink(const DataPieces& in, const DataSink& sink) {
  BitInput bits(in);
  OutputWindow out(sink);
  auto table = std::make_unique<CodeTable>();
  int code_bits = kFirstCodeBits;
  std::uint32_t previous = kCodes;  // none yet
  // The data ends where no whole code is left: the rest is padding.
  while (bits.holds(code_bits)) {
    const std::uint32_t code = bits.take(code_bits);
    if (code == kControl) {
      const std::uint32_t what = bits.take(code_bits);
      if (what == 1 && code_bits < kLastCodeBits) {
        ++code_bits;
      } else if (what == 2) {
        table->clearLeaves(previous);
      } else {
        damaged();
      }
      continue;
    }
    if (previous == kCodes) {
      if (code >= kControl) damaged();
    } else if (table->defined(code)) {
      table->add(previous, table->first(code));
    } else if (code == table->nextFree()) {
      // The code about to be made: the previous string and its own first byte.
      table->add(previous, table->first(previous));
    } else {
      damaged();
    }
    table->write(code, out);
    out.pass();
    previous = code;
  }
  out.flush();
}

}  // namespace rotela::archive
