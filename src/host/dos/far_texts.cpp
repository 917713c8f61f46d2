#include "host/dos/far_texts.h"

namespace morvelti::dos {

namespace {

// The most one far copy moves: its offset stays below 16, so its last byte
// is still in the segment.
constexpr std::size_t kLargestCopy = 0x8000;

}  // namespace

bool FarTexts::Append(const char* bytes, std::size_t size) {
  if (size > capacity_ - size_) return false;
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = size - done < kLargestCopy ? size - done : kLargestCopy;
    const FarPointer to = At(size_ + done);
    CopyBytesOut(to.segment, to.offset, bytes + done, static_cast<std::uint16_t>(n));
    done += n;
  }
  size_ += size;
  return true;
}

void FarTexts::Get(std::size_t offset, char* bytes, std::size_t size) const {
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = size - done < kLargestCopy ? size - done : kLargestCopy;
    const FarPointer from = At(offset + done);
    CopyBytesIn(from.segment, from.offset, bytes + done, static_cast<std::uint16_t>(n));
    done += n;
  }
}

}  // namespace morvelti::dos
