#pragma once

#include <array>
#include <string>

#include "stop/held_text.h"

namespace morvelti {

inline constexpr int kConfigValueCount = 22;

// The 22 values of MORVELTI.CFG, as bytes. Value n is value(n), 1-based:
// 1 the BasePath, 2 the SystemTitle, 3 to 22 the colour codes.
struct ConfigRecord {
  std::array<HeldText, kConfigValueCount> values;

  const HeldText& value(int n) const { return values[static_cast<std::size_t>(n - 1)]; }
  const HeldText& base_path() const { return value(1); }
  const HeldText& system_title() const { return value(2); }
};

}  // namespace morvelti
