#include "host/posix_win32/dos_names.h"

namespace morvelti::host {

bool IsEightDotThree(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : name)
    if (IsRefusedInName(c)) return false;
  return true;
}

std::uint8_t AttributesOf(std::string_view name, EntryKind kind,
                          bool owner_writable) {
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


bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace morvelti::host
