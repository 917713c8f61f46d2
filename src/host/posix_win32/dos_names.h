#pragma once

// Part of the DOS view for hosts that emulate DOS: attribute words and the
// 8.3 name rules as DOS applies them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dos_file_system.h"  // IsForbiddenNameByte
#include "host/posix_win32/host_files.h"

namespace morvelti::host {

// A directory entry as DOS shows it: an 8.3 name and its attribute word.
struct DosEntry {
  std::string name;
  std::uint8_t attributes = 0;
};

// Attribute word of a DOS directory entry.
enum Attribute : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolumeLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// Whether a host name has an 8.3 form: a base name of 1 to 8 bytes, at most
// one dot, an extension of 0 to 3 bytes, no blank, no forbidden byte.
bool IsEightDotThree(std::string_view name);


// Whether a byte may not stand in an 8.3 name: a blank, a separator or a
// byte that no DOS name holds.
inline constexpr auto kRefusedInName = [] {
  std::array<bool, 256> refused{};
  for (int byte = 0; byte < 256; ++byte)
    refused[static_cast<std::size_t>(byte)] =
        byte == ' ' || byte == '/' || byte == '\\' ||
        IsForbiddenNameByte(static_cast<unsigned char>(byte));
  return refused;
}();
constexpr bool IsRefusedInName(char c) { return kRefusedInName[static_cast<unsigned char>(c)]; }

// ASCII-only case folding, as DOS compares names.
constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Each byte as FoldCase folds it, or 0 where IsRefusedInName refuses it (0
// itself is refused): a name's bytes are folded and checked in one load.
inline constexpr auto kFoldedNameByte = [] {
  std::array<char, 256> folded{};
  for (int byte = 0; byte < 256; ++byte)
    folded[static_cast<std::size_t>(byte)] =
        kRefusedInName[static_cast<std::size_t>(byte)] ? '\0' : FoldCase(static_cast<char>(byte));
  return folded;
}();

// The DOS attribute word of a host entry.
inline std::uint8_t AttributesOf(std::string_view name, EntryKind kind, bool owner_writable) {
  std::uint8_t attributes = 0;
  switch (kind) {
    case EntryKind::kDirectory: attributes |= kAttrDirectory; break;
    case EntryKind::kFile: attributes |= kAttrArchive; break;
    case EntryKind::kOther: attributes |= kAttrSystem; break;
  }
  if (!owner_writable) attributes |= kAttrReadOnly;
  if (!name.empty() && name.front() == '.' && name != "." && name != "..")
    attributes |= kAttrHidden;
  return attributes;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace morvelti::host
