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

/// ShowProgress for one file area after another, with the model's work cut
/// to what changes: when the panel drawn last (without moving the print
/// area) is still on the screen as drawn, and only a later index of the
/// same pass, area directory, count and title is shown, only the index is
/// written. Every other call draws the whole panel. The screen model ends
/// as ShowProgress leaves it, and each operation made polls as its own.
/// The title and the path are known by where their bytes stand: a text
/// changed in place between two calls is not seen.
class ProgressPanel {
 public:
  void Show(Console& console, int pass, std::string_view area_path, std::int16_t count,
            std::int16_t index, const HeldText& system_title);

 private:
  bool drawn_ = false;
  int pass_ = 0;
  std::string_view area_path_;
  std::int16_t count_ = 0;
  std::int16_t index_ = 0;
  const HeldText* system_title_ = nullptr;
  unsigned long changes_ = 0;
  unsigned long scrolls_ = 0;
};

}  // namespace morvelti::console
