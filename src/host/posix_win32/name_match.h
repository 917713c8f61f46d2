#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
  // The extension's three positions of a padded name, as one word.
  static std::uint32_t ExtensionWord(const char* padded) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(padded[kBase])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(padded[kBase + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(padded[kBase + 2])) << 16;
  }
  std::array<char, kName> wanted_;  // folded; '?' matches anything
  // The same as words, for the base name and the extension: the bytes
  // wanted, and all ones in a byte that is not "?".
  std::uint64_t base_wanted_ = 0;
  std::uint64_t base_cared_ = 0;
  std::uint32_t extension_wanted_ = 0;
  std::uint32_t extension_cared_ = 0;
};

// Inline: a directory's reading matches every name it holds. The name is
// folded and filled out to its eleven positions in one look at each byte,
// with no exit for a refused byte on the way, and compared with the pattern
// a word at a time.
inline bool NamePattern::MatchesEightDotThree(std::string_view name) const {
  const std::size_t size = name.size();
  // At most 8 + 1 + 3 bytes: a base name of 1 to 8 bytes up to the first
  // dot, an extension of 0 to 3 bytes after it.
  if (size == 0 || size > kName + 1) return false;
  std::size_t dot = 0;
  while (dot < size && name[dot] != '.') ++dot;
  const std::size_t extension = dot < size ? size - dot - 1 : 0;
  if (dot == 0 || dot > kBase || extension > kExtension) return false;
  char padded[kName] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  bool refused = false;
  for (std::size_t i = 0; i < dot; ++i) {
    const char folded = kFoldedNameByte[static_cast<unsigned char>(name[i])];
    padded[i] = folded;
    refused |= folded == '\0';
  }
  for (std::size_t i = 0; i < extension; ++i) {
    const char folded = kFoldedNameByte[static_cast<unsigned char>(name[dot + 1 + i])];
    padded[kBase + i] = folded;
    refused |= folded == '\0' || folded == '.';  // no second dot
  }
  if (refused) return false;
  std::uint64_t base;
  std::memcpy(&base, padded, sizeof base);
  return ((base ^ base_wanted_) & base_cared_) == 0 &&
         ((ExtensionWord(padded) ^ extension_wanted_) & extension_cared_) == 0;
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
