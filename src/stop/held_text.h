#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/text_memory.h"

namespace morvelti {

// A text the run holds: bytes of its own, or a stretch of a host's text
// memory, which the program reaches only by copies.
class HeldText {
 public:
  // The longest piece ForEachPiece hands on from a host's memory.
  static constexpr std::size_t kPieceSize = 256;

  HeldText() = default;
  // A text of its own is made from its bytes where a text is wanted.
  HeldText(std::string bytes) : own_(std::move(bytes)) {}
  HeldText(std::string_view bytes) : own_(bytes) {}
  HeldText(const char* bytes) : own_(bytes) {}
  HeldText(const host::TextMemory& memory, std::size_t offset, std::size_t size)
      : memory_(&memory), offset_(offset), size_(size) {}

  std::size_t size() const { return memory_ != nullptr ? size_ : own_.size(); }
  bool empty() const { return size() == 0; }

  /// The host memory the text lies in and where; nullptr for a text of its own.
  const host::TextMemory* memory() const { return memory_; }
  std::size_t offset() const { return offset_; }

  /// Calls `piece(std::string_view)` with the bytes in order, none empty:
  /// once with a text's own bytes, in pieces of up to kPieceSize copied
  /// onto the stack from a host's memory.
  template <typename Piece>
  void ForEachPiece(Piece&& piece) const {
    using Callable = std::remove_reference_t<Piece>;
    ForEachPieceThrough(
        [](void* callable, std::string_view bytes) { (*static_cast<Callable*>(callable))(bytes); },
        const_cast<void*>(static_cast<const void*>(&piece)));
  }

  /// The bytes as one view: a text's own, or a copy of them in `storage`.
  std::string_view View(std::string& storage) const;
  /// A copy of the bytes, as a string.
  std::string Copy() const {
    std::string storage;
    return memory_ != nullptr ? (View(storage), storage) : own_;
  }

  friend bool operator==(const HeldText& text, std::string_view bytes);

 private:
  // One loop for every caller, which keeps the DOS program's image small.
  void ForEachPieceThrough(void (*call)(void*, std::string_view), void* callable) const;

  std::string own_;
  const host::TextMemory* memory_ = nullptr;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

// Builds one text, byte by byte or piece by piece: in a host's text
// memory, after the texts it holds, or, without one, as a text of its own.
// A byte that does not fit the memory stops the run with "Out of string
// space"; whatever was built of the text is then dropped.
class TextBuilder {
 public:
  explicit TextBuilder(host::TextMemory* memory);
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;

  void Add(char byte);
  void Add(std::string_view bytes);
  void AddText(const HeldText& text);
  void AddRepeated(char byte, std::size_t count);

  /// Bytes added so far.
  std::size_t size() const;

  /// The text built; the builder is empty again, its next text starting
  /// after this one.
  HeldText Finish();

 private:
  void Room(std::size_t count) const;
  void Flush();

  host::TextMemory* memory_;
  std::string own_;
  std::size_t start_ = 0;  // where the text begins in the memory
  std::size_t buffered_ = 0;
  char buffer_[64];
};

}  // namespace morvelti
