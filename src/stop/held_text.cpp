/*
 * Reads and builds texts that lie either in a string of their own or in a host's text memory; a
 * null memory_ selects the string throughout. Host bytes are read in pieces through a stack
 * buffer, and viewing, comparing and adding one text to another all use that loop. The builder
 * gathers bytes in a small buffer and appends them when it fills or the text is finished. Its text
 * is whatever lies past start_, so nothing else may append to that memory before Finish.
 */
#include "stop/held_text.h"

#include "stop/stop.h"

namespace morvelti {

void HeldText::ForEachPieceThrough(void (*call)(void*, std::string_view),
                                   void* callable) const {
  if (memory_ == nullptr) {
    if (!own_.empty()) call(callable, own_);
    return;
  }
  char buffer[kPieceSize];
  for (std::size_t done = 0; done < size_;) {
    const std::size_t n = size_ - done < kPieceSize ? size_ - done : kPieceSize;
    memory_->Get(offset_ + done, buffer, n);
    call(callable, std::string_view(buffer, n));
    done += n;
  }
}

// The view points into this text or into `storage`, so it lasts only while that one is unchanged.
std::string_view HeldText::View(std::string& storage) const {
  if (memory_ == nullptr) return own_;
  storage.clear();
  storage.reserve(size_);
  ForEachPiece([&storage](std::string_view piece) { storage += piece; });
  return storage;
}

bool operator==(const HeldText& text, std::string_view bytes) {
  if (text.size() != bytes.size()) return false;
  bool equal = true;
  std::size_t at = 0;
  text.ForEachPiece([&](std::string_view piece) {
    equal = equal && bytes.substr(at, piece.size()) == piece;
    at += piece.size();
  });
  return equal;
}

TextBuilder::TextBuilder(host::TextMemory* memory) : memory_(memory) {
  if (memory_ != nullptr) start_ = memory_->Size();
}

// A text that no longer fits is dropped from the memory before the stop.
void TextBuilder::Room(std::size_t count) const {
  // Buffered bytes already claim space: with a capacity of 1000, 900 held and 60 buffered, 40 more
  // fit and 41 stop.
  const std::size_t held = memory_->Size() + buffered_;
  if (count > memory_->Capacity() - held) {
    memory_->Truncate(start_);
    StopWithError(kOutOfStringSpace);
  }
}

void TextBuilder::Flush() {
  if (buffered_ == 0) return;
  // Room() has made sure of the space, so the append cannot fail.
  (void)memory_->Append(buffer_, buffered_);
  buffered_ = 0;
}

void TextBuilder::Add(char byte) {
  if (memory_ == nullptr) {
    own_ += byte;
    return;
  }
  if (buffered_ == sizeof buffer_) Flush();
  Room(1);
  buffer_[buffered_++] = byte;
}

void TextBuilder::Add(std::string_view bytes) {
  if (memory_ == nullptr) {
    own_ += bytes;
    return;
  }
  Room(bytes.size());
  if (bytes.size() <= sizeof buffer_ - buffered_) {
    bytes.copy(buffer_ + buffered_, bytes.size());
    buffered_ += bytes.size();
    return;
  }
  // The buffered bytes come earlier in the text, so they must reach the memory before the piece
  // that bypasses the buffer.
  Flush();
  (void)memory_->Append(bytes.data(), bytes.size());
}

void TextBuilder::AddText(const HeldText& text) {
  text.ForEachPiece([this](std::string_view piece) { Add(piece); });
}

void TextBuilder::AddRepeated(char byte, std::size_t count) {
  if (memory_ == nullptr) {
    own_.append(count, byte);
    return;
  }
  for (; count > 0; --count) Add(byte);
}

std::size_t TextBuilder::size() const {
  if (memory_ == nullptr) return own_.size();
  return memory_->Size() + buffered_ - start_;
}

HeldText TextBuilder::Finish() {
  if (memory_ == nullptr) {
    HeldText text(std::move(own_));
    // A moved-from string has unspecified contents; clearing it makes the next text start empty.
    own_.clear();
    return text;
  }
  Flush();
  HeldText text(*memory_, start_, memory_->Size() - start_);
  start_ = memory_->Size();
  return text;
}

}  // namespace morvelti
