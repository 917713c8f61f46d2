#pragma once

#include <cstddef>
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

/// How many characters of the SystemTitle fit inside the frame after the
/// panel's "REGISTERED TO: " (columns 20 to 77 of row 5); a longer title
/// runs over the frame, as the panel draws it.
inline constexpr std::size_t kSystemTitleRoom = 58;

/// The panel's index line: its label, the colour of its numbers, and where
/// the index stands after the label.
inline constexpr std::string_view kWorkingOnFileArea = "WORKING ON FILE AREA:";
inline constexpr int kNumberColour = 14;
inline constexpr int kIndexRow = 10;
inline constexpr int kIndexColumn = 6 + static_cast<int>(kWorkingOnFileArea.size());

/// The index alone, where the line stands on the screen as the panel left
/// it with an earlier index of the pass: the colour, cursor and cells the
/// whole line would leave. The later index needs as many cells as the
/// earlier one or more, and the cells past it were blanked with the earlier
/// one, so the blanking would leave nothing that the number does not.
inline void WriteIndexNumber(Console& console, std::int16_t index) {
  if (console.Colour() != kNumberColour) console.SetColour(kNumberColour);
  console.MoveCursor(kIndexRow, kIndexColumn);
  console.WriteNumberLine(index);
}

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
  // Inline, as it is called for every file area: mostly only the index.
  void Show(Console& console, int pass, std::string_view area_path, std::int16_t count,
            std::int16_t index, const HeldText& system_title) {
    // A later index needs as many cells as the one before it or more, so it
    // covers what pass 1 writes over.
    if (drawn_ && console.changes() == changes_ && console.scrolls() == scrolls_ &&
        pass == pass_ && count == count_ && index > index_ && &system_title == system_title_ &&
        area_path.data() == area_path_.data() && area_path.size() == area_path_.size()) {
      WriteIndexNumber(console, index);
    } else {
      Draw(console, pass, area_path, count, index, system_title);
    }
    index_ = index;
    changes_ = console.changes();
    scrolls_ = console.scrolls();
  }

 private:
  // The whole panel, and what it was drawn for.
  void Draw(Console& console, int pass, std::string_view area_path, std::int16_t count,
            std::int16_t index, const HeldText& system_title);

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
