#include "host/win32/console_keys.h"

#include <algorithm>

namespace morvelti::host {

namespace {

// Virtual-key codes and control-key state flags as the Windows console
// reports them.
constexpr std::uint16_t kVkCancel = 0x03;  // Ctrl+Break; it comes as a control event
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkMenu = 0x12;  // Alt
constexpr std::uint16_t kVkPause = 0x13;
constexpr std::uint16_t kVkCapital = 0x14;
constexpr std::uint16_t kVkInsert = 0x2D;
constexpr std::uint16_t kVkLeftWindows = 0x5B;
constexpr std::uint16_t kVkRightWindows = 0x5C;
constexpr std::uint16_t kVkNumLock = 0x90;
constexpr std::uint16_t kVkScroll = 0x91;
constexpr std::uint16_t kVkLeftShift = 0xA0;   // to 0xA5, right Alt
constexpr std::uint16_t kVkRightMenu = 0xA5;
constexpr std::uint32_t kCtrlPressed = 0x0004 | 0x0008;  // right, left

bool IsPauseKey(std::uint16_t virtual_key, std::uint32_t control_keys) {
  return virtual_key == kVkPause || (virtual_key == kVkNumLock && (control_keys & kCtrlPressed) != 0);
}

// Keys that give a PC's keyboard buffer no keystroke of their own; the
// Windows keys do not exist for a DOS program at all.
bool IsKeystroke(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case kVkCancel:
    case kVkShift:
    case kVkControl:
    case kVkMenu:
    case kVkCapital:
    case kVkInsert:
    case kVkLeftWindows:
    case kVkRightWindows:
    case kVkNumLock:
    case kVkScroll:
      return false;
    default:
      return virtual_key < kVkLeftShift || virtual_key > kVkRightMenu;
  }
}

}  // namespace

void ConsoleKeys::Add(bool key_down, std::uint16_t virtual_key, std::uint32_t control_keys) {
  if (!key_down) return;
  if (IsPauseKey(virtual_key, control_keys)) {
    entries_.push_back(Entry::kPause);
  } else if (IsKeystroke(virtual_key)) {
    entries_.push_back(Entry::kKeystroke);
  }
}

bool ConsoleKeys::TakePause() {
  auto pause = std::find(entries_.begin(), entries_.end(), Entry::kPause);
  if (pause == entries_.end()) return false;
  keys_before_pause_ = static_cast<std::size_t>(std::count(entries_.begin(), pause, Entry::kKeystroke));
  entries_.erase(pause);
  paused_ = true;
  return true;
}

bool ConsoleKeys::TakeKey() {
  const std::size_t skip = paused_ ? keys_before_pause_ : 0;
  std::size_t keystrokes = 0;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (*it != Entry::kKeystroke) continue;
    if (keystrokes++ < skip) continue;
    entries_.erase(it);
    paused_ = false;
    return true;
  }
  return false;
}

void ConsoleKeys::Clear() {
  entries_.clear();
  paused_ = false;
}

}  // namespace morvelti::host
