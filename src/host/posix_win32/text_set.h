#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvelti::host {

// A set of texts, each at the place it came in (0, 1, 2, ...), that keeps
// its room when it is cleared: filled again with texts no longer than
// before, it allocates nothing. The sets of a run's header files are
// filled and cleared once a pass or once a batch, with a text for each
// file, so a node and a copy allocated for each would be most of their
// cost. An erased text keeps its place, absent, and takes it again when it
// is inserted again.
class TextSet {
 public:
  /// The place of `text`, and whether it was absent until now.
  std::pair<std::size_t, bool> Insert(std::string_view text);
  bool Contains(std::string_view text) const;
  void Erase(std::string_view text);
  void Clear();

 private:
  // Paths that differ mostly near their end (the names of one directory's
  // files) are told apart by their size and their last 16 bytes.
  static std::uint32_t Hash(std::string_view text);
  // The slot that holds `text` (whose hash is `hash`), or the empty one
  // where it would go.
  std::size_t SlotOf(std::string_view text, std::uint32_t hash) const;
  void Grow();

  struct Entry {
    std::string text;
    bool present = false;
  };
  std::vector<Entry> entries_;  // the first count_ in use; the rest keep their room
  std::size_t count_ = 0;
  // A slot holds an entry's place + 1 (0: empty) and the entry's hash, so
  // that a search compares only texts whose hashes are equal.
  struct Slot {
    std::uint32_t place = 0;
    std::uint32_t hash = 0;
  };
  std::vector<Slot> slots_;  // a power of two of them
  int shift_ = 64;           // 64 - log2 of their number
};

}  // namespace morvelti::host
