#pragma once

#include <cstddef>
#include <cstdint>

#include "host/dos/interrupts.h"
#include "host/text_memory.h"

namespace morvelti::dos {

// A text memory in conventional memory outside the program's segment: a
// block that DOS gave the program at start, reached by far copies. It may
// be larger than a segment; each byte is reached through the segment of
// its paragraph.
class FarTexts final : public host::TextMemory {
 public:
  FarTexts(std::uint16_t segment, std::size_t capacity)
      : segment_(segment), capacity_(capacity) {}

  std::size_t Size() const override { return size_; }
  std::size_t Capacity() const override { return capacity_; }
  bool Append(const char* bytes, std::size_t size) override;
  void Truncate(std::size_t size) override {
    if (size < size_) size_ = size;
  }
  void Get(std::size_t offset, char* bytes, std::size_t size) const override;

  /// Where the byte at `offset` lies, with the offset below 16.
  FarPointer At(std::size_t offset) const {
    return {static_cast<std::uint16_t>(segment_ + (offset >> 4)),
            static_cast<std::uint16_t>(offset & 0x0F)};
  }

 private:
  std::uint16_t segment_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace morvelti::dos
