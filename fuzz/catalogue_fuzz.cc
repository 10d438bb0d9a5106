// Fuzzes the reading of a listing file: line reading, the comment and member
// columns and the size field, as the catalogue reader does them.
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/dos_error.h"
#include "rotation/catalogue.h"
#include "rotation/listing_reader.h"

namespace {

class BytesFile final : public rotela::dos::InputFile {
 public:
  BytesFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, size_ - at_);
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rotela;
  try {
    rotation::ListingReader reader(std::make_unique<BytesFile>(data, size));
    while (!reader.atEnd()) {
      const dos::Text line = dos::upperCase(reader.readLine());
      if (line.size() > listing::kMaxLineBytes) __builtin_trap();
      const rotation::ListingLine meaning = rotation::readListingLine(line);
      if (meaning.kind == rotation::ListingLine::Kind::member && meaning.entry.size() != 12)
        __builtin_trap();
      (void)rotation::entryHoldsSyntax(meaning.entry);
    }
  } catch (const dos::Failure&) {
    // Raised codes are the reader's answer to bad input.
  }
  return 0;
}
