#pragma once

#include <cstddef>
#include <string_view>

namespace morvelti::host {

// Where the name of a DOS path begins: after its last separator ('\' or
// '/'), or after a drive letter and colon when there is none ("C:NAME").
// What stands before it is the path's directory part, its separator kept.
// One look at each byte from the end: a search for either of two bytes
// would look the set up again at every byte of the name.
constexpr std::size_t NameStart(std::string_view path) {
  for (std::size_t at = path.size(); at > 0; --at) {
    if (path[at - 1] == '\\' || path[at - 1] == '/') return at;
  }
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

}  // namespace morvelti::host
