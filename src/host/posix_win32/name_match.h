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
  std::array<char, 11> wanted_;  // folded; '?' matches anything
};

// Whether an entry with `entry_attributes` is found by a search with
// `search_attribute`: its hidden, system and directory bits must all be in
// the search attribute, and a volume label needs 0x08 there. Read-only and
// archive never matter.
bool PassesAttributeFilter(std::uint8_t entry_attributes,
                           std::uint8_t search_attribute);

// How many of `entries` match `name_pattern` and pass the attribute filter.
std::size_t CountMatchingEntries(const std::vector<host::DosEntry>& entries,
                                 std::string_view name_pattern,
                                 std::uint8_t search_attribute);

}  // namespace morvelti::host
