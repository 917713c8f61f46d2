#include "host/dos/keyboard.h"

#include <cstdint>

#include "host/dos/handlers.h"
#include "host/dos/interrupts.h"

namespace morvelti::dos {

namespace {

void ReadKey() {
  Registers r;
  r.ax = 0x0000;
  CallKeyboardBios(r);
}

// Lets a multitasking host (a Windows DOS box, dosemu2) run others while
// the program waits: INT 2Fh AX=1680h, which plain DOS ignores.
void GiveUpTimeSlice() {
  std::uint16_t ax = 0x1680;
  asm volatile("int $0x2F" : "+a"(ax) : : "memory", "cc");
}

}  // namespace

bool KeyWaiting() {
  Registers r;
  r.ax = 0x0100;
  CallKeyboardBios(r);
  return !r.zero;
}

bool BiosKeyboard::TakeBreakRequest() { return TakeBreakFlag(); }

bool BiosKeyboard::TakePauseRequest() {
  if (!TakePauseFlag()) return false;
  paused_ = true;
  return true;
}

host::Keyboard::Event BiosKeyboard::WaitForKeyOrBreak() {
  if (paused_) {
    // The key that ends the pause never reaches the BIOS's buffer: the
    // keyboard handler ends the pause on it. A break requested before the
    // pause key ends it as well, and is taken.
    paused_ = false;
    for (;;) {
      if (TakeBreakFlag()) {
        ReleasePause();
        return Event::kBreak;
      }
      if (!PauseHeld()) return Event::kKey;
      GiveUpTimeSlice();
    }
  }
  for (;;) {
    bool broke = TakeBreakFlag();
    if (!broke && KeyWaiting()) {
      ReadKey();  // Ctrl+C as well: read here, DOS never sees it
      if (!TakeBreakFlag()) return Event::kKey;
      broke = true;
    }
    if (broke) {
      // Ctrl+Break leaves a zero word in the buffer, there before the
      // request is seen, which DOS would take for Ctrl+C at the next
      // console output and echo as "^C".
      while (KeyWaiting()) ReadKey();
      return Event::kBreak;
    }
    GiveUpTimeSlice();
  }
}

void BiosKeyboard::DiscardKeys() {
  while (KeyWaiting()) ReadKey();
  ReleasePause();
  paused_ = false;
}

void BiosKeyboard::Pause(std::chrono::milliseconds time) {
  // 18.2 ticks a second; at least one tick.
  std::uint32_t ticks = static_cast<std::uint32_t>(time.count()) * 182u / 10000u + 1u;
  std::uint32_t start = BiosTicks();
  for (;;) {
    std::uint32_t now = BiosTicks();
    std::uint32_t elapsed = now >= start ? now - start : now + kTicksPerDay - start;
    if (elapsed >= ticks) return;
    GiveUpTimeSlice();
  }
}

}  // namespace morvelti::dos
