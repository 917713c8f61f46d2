#include "host/posix_win32/text_set.h"

#include <algorithm>
#include <cstring>

namespace morvelti::host {

// The last 16 bytes as two words (fewer bytes: the words overlap, or the
// bytes make one), mixed by two multiplications.
std::uint32_t TextSet::Hash(std::string_view text) {
  const std::size_t size = text.size();
  const char* const end = text.data() + size;
  std::uint64_t first = 0, last = 0;
  if (size >= 8) {
    std::memcpy(&first, size >= 16 ? end - 16 : text.data(), sizeof first);
    std::memcpy(&last, end - 8, sizeof last);
  } else {
    for (char c : text) first = first << 8 | static_cast<unsigned char>(c);
  }
  std::uint64_t hash = (first ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  hash = (hash ^ last ^ size) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>(hash ^ (hash >> 31));
}

// The first slot looked at is taken from the hash's top bits once it is
// spread by a multiplication, so that names that differ by one digit do
// not start side by side.
std::size_t TextSet::SlotOf(std::string_view text, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);
  for (;; slot = (slot + 1) & mask) {
    const Slot& at = slots_[slot];
    if (at.place == 0 || (at.hash == hash && entries_[at.place - 1].text == text)) return slot;
  }
}

// Twice the slots, at least 64, with every place in use put in again: at
// most half of them are taken, so a search soon meets an empty one.
void TextSet::Grow() {
  const std::size_t size = std::max<std::size_t>(64, slots_.size() * 2);
  slots_.assign(size, Slot{});
  shift_ = 64;
  for (std::size_t n = size; n > 1; n >>= 1) --shift_;
  for (std::size_t place = 0; place < count_; ++place) {
    const std::uint32_t hash = Hash(entries_[place].text);
    slots_[SlotOf(entries_[place].text, hash)] = Slot{static_cast<std::uint32_t>(place + 1), hash};
  }
}

std::pair<std::size_t, bool> TextSet::Insert(std::string_view text) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = Hash(text);
  Slot& slot = slots_[SlotOf(text, hash)];
  if (slot.place != 0) {
    Entry& entry = entries_[slot.place - 1];
    const bool absent = !entry.present;
    entry.present = true;
    return {slot.place - 1, absent};
  }
  if (count_ == entries_.size()) entries_.emplace_back();
  Entry& entry = entries_[count_];
  entry.text.assign(text);
  entry.present = true;
  slot = Slot{static_cast<std::uint32_t>(count_ + 1), hash};
  return {count_++, true};
}

bool TextSet::Contains(std::string_view text) const {
  if (count_ == 0) return false;
  const Slot& slot = slots_[SlotOf(text, Hash(text))];
  return slot.place != 0 && entries_[slot.place - 1].present;
}

void TextSet::Erase(std::string_view text) {
  if (count_ == 0) return;
  const Slot& slot = slots_[SlotOf(text, Hash(text))];
  if (slot.place != 0) entries_[slot.place - 1].present = false;
}

void TextSet::Clear() {
  if (count_ == 0) return;
  std::fill(slots_.begin(), slots_.end(), Slot{});
  count_ = 0;
}

}  // namespace morvelti::host
