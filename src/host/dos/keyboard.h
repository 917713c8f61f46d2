#pragma once

#include "host/keyboard.h"

namespace morvelti::dos {

// The keys through the BIOS: Ctrl+Break reaches the run through INT 1Bh
// (handlers.h); Ctrl+Num Lock is the BIOS's own pause, which holds the
// program inside the keyboard interrupt until a key, so no pause request
// ever reaches the run; the key prompt reads with INT 16h.
class BiosKeyboard final : public host::Keyboard {
 public:
  bool TakeBreakRequest() override;
  bool TakePauseRequest() override { return false; }
  Event WaitForKeyOrBreak() override;
  void DiscardKeys() override;
  void Pause(std::chrono::milliseconds time) override;
};

// Whether a keystroke waits in the BIOS keyboard buffer.
bool KeyWaiting();

}  // namespace morvelti::dos
