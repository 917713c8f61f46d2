#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace morvelti::host {

// The keys a console has delivered and not yet used, in the order they were
// pressed: keystrokes, and presses of the pause key (the Pause key, or Num
// Lock with Ctrl). Keys pressed alone as Shift, Ctrl, Alt, the Windows keys,
// Caps Lock, Num Lock, Scroll Lock or Insert are no keystrokes, nor is any
// key being released.
class ConsoleKeys {
 public:
  /// Takes one key event of the console: whether the key went down, its
  /// virtual-key code and the console's control-key state flags.
  void Add(bool key_down, std::uint16_t virtual_key, std::uint32_t control_keys);
  /// Takes the first pause key pressed, if any, and pauses. Keystrokes
  /// typed before it stay waiting and do not end the pause.
  bool TakePause();
  /// Takes a keystroke, if there is one: while paused the first one typed
  /// after the pause key, which ends the pause; else the first waiting.
  bool TakeKey();
  /// Ends a pause without a keystroke.
  void EndPause() { paused_ = false; }
  /// Drops every key delivered so far.
  void Clear();
  bool paused() const { return paused_; }

 private:
  enum class Entry { kKeystroke, kPause };

  std::deque<Entry> entries_;
  bool paused_ = false;
  std::size_t keys_before_pause_ = 0;  // keystrokes that stay waiting while paused
};

}  // namespace morvelti::host
