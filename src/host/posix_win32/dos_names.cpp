/*
 * Splits a name at its first dot and tests each part; "." and ".." fail with an empty base name.
 */
#include "host/posix_win32/dos_names.h"

namespace morvelti::host {

bool IsEightDotThree(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  // A second dot lands here: "F.L.T" leaves "L.T".
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : name)
    if (IsRefusedInName(c)) return false;
  return true;
}

}  // namespace morvelti::host
