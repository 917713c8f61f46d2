#pragma once

#include <cstdint>

#include "host/dos/interrupts.h"
#include "host/screen_view.h"
#include "host/terminal_control.h"

namespace morvelti::dos {

// The colour text screen at B800:0000 in text mode 3. Open sets mode 3 when
// another mode is on and hides the cursor; Restore shows it again with the
// shape it had.
class TextScreen final : public host::ScreenView, public host::TerminalControl {
 public:
  void Open();
  /// Copies the whole image into video memory: 4000 bytes, which costs less
  /// than finding what differs.
  void Show(const host::ScreenImage& image) override;
  /// The BIOS cursor goes to the cell, so that DOS writes standard output
  /// there; DOS keeps the colours the cells have.
  void BeginOutputAt(int row, int column, int colour) override;
  void Restore() override;

  /// The 2000 character and attribute words the display shows now.
  static void ReadVideoMemory(std::uint16_t* words);
  /// Where the text screen's cells lie.
  static FarPointer VideoMemory();

 private:
  bool open_ = false;
  std::uint16_t cursor_shape_ = 0x0607;
};

}  // namespace morvelti::dos
