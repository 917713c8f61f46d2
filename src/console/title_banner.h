#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "stop/held_text.h"

namespace morvelti::console {

/// Clears the screen and draws the framed title box in rows 1 to 12. Leaves
/// the cursor at row 13, column 1 in colour 10.
void DrawTitleBanner(Console& console);

/// Writes the progress panel inside the frame for file area `index` of area
/// pass `pass` (1 to 6): the SystemTitle, the area directory path, the pass's
/// file area count and the index. Passes 2 to 6 blank the index first.
void ShowProgress(Console& console, int pass, std::string_view area_path,
                  std::int16_t count, std::int16_t index,
                  const HeldText& system_title);

}  // namespace morvelti::console
