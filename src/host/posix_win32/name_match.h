#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/posix_win32/dos_names.h"

namespace morvelti::host {

// Whether a directory entry's name matches a name pattern by the 8.3 rules:
// base name and extension split at the dot and filled with blanks to 8 and
// 3; in the pattern "*" turns the rest of its part into "?" (what follows it
// in that part is ignored), "?" matches any one character including a
// filling blank, every other character must be equal without regard to
// ASCII case. A name without an 8.3 form matches nothing.
bool MatchesNamePattern(std::string_view pattern, std::string_view name);

// A name pattern made ready once, for matching many names by the rules of
// MatchesNamePattern.
class NamePattern {
 public:
  explicit NamePattern(std::string_view pattern);
  bool Matches(std::string_view name) const;
  /// IsEightDotThree(name) && Matches(name), in one look at each byte.
  bool MatchesEightDotThree(std::string_view name) const;

 private:
  static constexpr std::size_t kBase = 8;
  static constexpr std::size_t kExtension = 3;
  static constexpr std::size_t kName = kBase + kExtension;
  std::array<char, kName> wanted_;  // folded; '?' matches anything
};

// Inline: a directory's reading matches every name it holds. One table
// gives each byte folded, or 0 where it is refused.
inline bool NamePattern::MatchesEightDotThree(std::string_view name) const {
  const std::size_t size = name.size();
  std::size_t at = 0;
  // The base name: 1 to 8 bytes up to the dot, then the blanks that fill it.
  for (; at < size && name[at] != '.'; ++at) {
    const char folded = kFoldedNameByte[static_cast<unsigned char>(name[at])];
    if (at == kBase || folded == '\0') return false;
    if (wanted_[at] != '?' && wanted_[at] != folded) return false;
  }
  if (at == 0) return false;
  for (std::size_t i = at; i < kBase; ++i)
    if (wanted_[i] != '?' && wanted_[i] != ' ') return false;
  // The extension: 0 to 3 bytes after the dot, no second dot.
  std::size_t length = 0;
  if (at < size) {
    for (++at; at < size; ++at, ++length) {
      const char folded = kFoldedNameByte[static_cast<unsigned char>(name[at])];
      if (length == kExtension || folded == '.' || folded == '\0') return false;
      const char wanted = wanted_[kBase + length];
      if (wanted != '?' && wanted != folded) return false;
    }
  }
  for (std::size_t i = kBase + length; i < kName; ++i)
    if (wanted_[i] != '?' && wanted_[i] != ' ') return false;
  return true;
}

// Whether an entry with `entry_attributes` is found by a search with
// `search_attribute`: its hidden, system and directory bits must all be in
// the search attribute, and a volume label needs 0x08 there. Read-only and
// archive never matter.
inline bool PassesAttributeFilter(std::uint8_t entry_attributes, std::uint8_t search_attribute) {
  constexpr std::uint8_t kSearched =
      host::kAttrHidden | host::kAttrSystem | host::kAttrDirectory;
  if ((entry_attributes & kSearched & ~search_attribute) != 0) return false;
  if ((entry_attributes & host::kAttrVolumeLabel) != 0 &&
      (search_attribute & host::kAttrVolumeLabel) == 0)
    return false;
  return true;
}

// How many of `entries` match `name_pattern` and pass the attribute filter.
std::size_t CountMatchingEntries(const std::vector<host::DosEntry>& entries,
                                 std::string_view name_pattern,
                                 std::uint8_t search_attribute);

}  // namespace morvelti::host
