#pragma once

#include <cstddef>
#include <string_view>

namespace morvelti::host {

// Where the name of a DOS path begins: after its last separator ('\' or
// '/'), or after a drive letter and colon when there is none ("C:NAME").
// What stands before it is the path's directory part, its separator kept.
constexpr std::size_t NameStart(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos) return last + 1;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

}  // namespace morvelti::host
