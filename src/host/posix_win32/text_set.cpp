#include "host/posix_win32/text_set.h"

#include <algorithm>

namespace morvelti::host {

std::size_t TextSet::Hash(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ull ^ text.size();
  for (std::size_t i = text.size() > 16 ? text.size() - 16 : 0; i < text.size(); ++i)
    hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

std::size_t TextSet::SlotOf(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = Hash(text) & mask;
  while (slots_[slot] != 0 && entries_[slots_[slot] - 1].text != text) slot = (slot + 1) & mask;
  return slot;
}

// Twice the slots, at least 64, with every place in use put in again: at
// most half of them are taken, so a search soon meets an empty one.
void TextSet::Grow() {
  slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
  for (std::size_t place = 0; place < count_; ++place)
    slots_[SlotOf(entries_[place].text)] = static_cast<std::uint32_t>(place + 1);
}

std::pair<std::size_t, bool> TextSet::Insert(std::string_view text) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t slot = SlotOf(text);
  if (slots_[slot] != 0) {
    Entry& entry = entries_[slots_[slot] - 1];
    const bool absent = !entry.present;
    entry.present = true;
    return {slots_[slot] - 1, absent};
  }
  if (count_ == entries_.size()) entries_.emplace_back();
  Entry& entry = entries_[count_];
  entry.text.assign(text);
  entry.present = true;
  slots_[slot] = static_cast<std::uint32_t>(count_ + 1);
  return {count_++, true};
}

bool TextSet::Contains(std::string_view text) const {
  if (count_ == 0) return false;
  const std::size_t slot = SlotOf(text);
  return slots_[slot] != 0 && entries_[slots_[slot] - 1].present;
}

void TextSet::Erase(std::string_view text) {
  if (count_ == 0) return;
  const std::size_t slot = SlotOf(text);
  if (slots_[slot] != 0) entries_[slots_[slot] - 1].present = false;
}

void TextSet::Clear() {
  if (count_ == 0) return;
  std::fill(slots_.begin(), slots_.end(), 0u);
  count_ = 0;
}

}  // namespace morvelti::host
