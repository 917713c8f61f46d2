#include "host/posix_win32/name_match.h"

#include <array>
#include <optional>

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

std::optional<PaddedName> PadEntryName(std::string_view name) {
  std::string_view base = name, extension;
  // "." and ".." are the directory's own entries: all base name.
  if (name != "." && name != "..") {
    std::size_t dot = name.find('.');
    base = name.substr(0, dot);
    if (dot != std::string_view::npos) extension = name.substr(dot + 1);
  }
  if (base.empty() || base.size() > kBaseWidth ||
      extension.size() > kExtensionWidth)
    return std::nullopt;
  PaddedName padded;
  FillPart(base, padded.data(), kBaseWidth, false);
  FillPart(extension, padded.data() + kBaseWidth, kExtensionWidth, false);
  return padded;
}

}  // namespace

bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
  std::optional<PaddedName> entry = PadEntryName(name);
  if (!entry) return false;
  PaddedName wanted = PadPattern(pattern);
  for (std::size_t i = 0; i < kNameWidth; ++i) {
    if (wanted[i] == '?') continue;
    if (host::FoldCase(wanted[i]) != host::FoldCase((*entry)[i])) return false;
  }
  return true;
}

bool PassesAttributeFilter(std::uint8_t entry_attributes,
                           std::uint8_t search_attribute) {
  constexpr std::uint8_t kSearched =
      host::kAttrHidden | host::kAttrSystem | host::kAttrDirectory;
  if ((entry_attributes & kSearched & ~search_attribute) != 0) return false;
  if ((entry_attributes & host::kAttrVolumeLabel) != 0 &&
      (search_attribute & host::kAttrVolumeLabel) == 0)
    return false;
  return true;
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
