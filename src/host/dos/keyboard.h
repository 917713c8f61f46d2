#pragma once

#include "host/keyboard.h"

namespace morvelti::dos {

// The keys through the program's interrupt handlers (handlers.h) and the
// BIOS: Ctrl+Break reaches the run through INT 1Bh; Ctrl+Num Lock and
// Pause are taken by the program's keyboard handler, which also sees the
// key that ends a pause; the key prompt reads with INT 16h.
class BiosKeyboard final : public host::Keyboard {
 public:
  bool TakeBreakRequest() override;
  bool TakePauseRequest() override;
  Event WaitForKeyOrBreak() override;
  /// Also drops a pause key typed and not yet taken: a key typed so far.
  void DiscardKeys() override;
  void Pause(std::chrono::milliseconds time) override;

 private:
  bool paused_ = false;  // a pause was taken and has not ended yet
};

// Whether a keystroke waits in the BIOS keyboard buffer.
bool KeyWaiting();

}  // namespace morvelti::dos
