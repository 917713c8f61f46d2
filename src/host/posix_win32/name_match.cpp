#include "host/posix_win32/name_match.h"

#include <array>

#include "host/posix_win32/dos_names.h"

namespace morvelti::host {

namespace {

constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kNameWidth = kBaseWidth + kExtensionWidth;

// The eleven positions of a name as a directory entry holds them.
using PaddedName = std::array<char, kNameWidth>;

void FillPart(std::string_view part, char* out, std::size_t width,
              bool wildcards) {
  for (std::size_t i = 0; i < width; ++i) {
    if (i >= part.size()) {
      out[i] = ' ';
    } else if (wildcards && part[i] == '*') {
      for (; i < width; ++i) out[i] = '?';
    } else {
      out[i] = part[i];
    }
  }
}

// A pattern part longer than its width is cut, as DOS parses it.
PaddedName PadPattern(std::string_view pattern) {
  std::size_t dot = pattern.find('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
  PaddedName padded;
  FillPart(base, padded.data(), kBaseWidth, true);
  FillPart(extension, padded.data() + kBaseWidth, kExtensionWidth, true);
  return padded;
}

// Whether one part of an entry's name (base name or extension), filled
// with blanks to `width`, matches the same part of a padded pattern.
bool PartMatches(const char* wanted, std::string_view part, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    if (wanted[i] == '?') continue;
    if (wanted[i] != (i < part.size() ? host::FoldCase(part[i]) : ' ')) return false;
  }
  return true;
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern) : wanted_(PadPattern(pattern)) {
  for (char& c : wanted_) c = host::FoldCase(c);
}

bool NamePattern::Matches(std::string_view name) const {
  std::string_view base = name, extension;
  // "." and ".." are the directory's own entries: all base name.
  if (name != "." && name != "..") {
    std::size_t dot = name.find('.');
    base = name.substr(0, dot);
    if (dot != std::string_view::npos) extension = name.substr(dot + 1);
  }
  if (base.empty() || base.size() > kBaseWidth || extension.size() > kExtensionWidth)
    return false;
  return PartMatches(wanted_.data(), base, kBaseWidth) &&
         PartMatches(wanted_.data() + kBaseWidth, extension, kExtensionWidth);
}

bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
  return NamePattern(pattern).Matches(name);
}

std::size_t CountMatchingEntries(const std::vector<host::DosEntry>& entries,
                                 std::string_view name_pattern,
                                 std::uint8_t search_attribute) {
  std::size_t count = 0;
  for (const host::DosEntry& entry : entries) {
    if (MatchesNamePattern(name_pattern, entry.name) &&
        PassesAttributeFilter(entry.attributes, search_attribute))
      ++count;
  }
  return count;
}

}  // namespace morvelti::host
