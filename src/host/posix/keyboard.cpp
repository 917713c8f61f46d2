#include "host/posix/keyboard.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "host/posix/break_signals.h"
#include "host/posix/pace_clock.h"

namespace morvelti::host {

namespace {

constexpr int kPauseKey = 0x13;  // Ctrl+S
// How often the terminal is looked at for a pause key between two steps.
constexpr std::chrono::milliseconds kKeyReadInterval{10};

}  // namespace

// A request that came before the keyboard was made is still taken.
PosixKeyboard::PosixKeyboard(AnsiTerminal* terminal) : terminal_(terminal) {
  InstallBreakSignals();
}

bool PosixKeyboard::TakeBreakRequest() { return TakeBreakSignal(); }

void PosixKeyboard::ReadTypedKeys() {
  if (terminal_ == nullptr) return;
  terminal_->TakeBackIfContinued();
  const auto now = PaceNow();
  if (now < next_read_) return;
  next_read_ = now + kKeyReadInterval;
  for (int key; (key = terminal_->ReadKey(false)) >= 0;) typed_.push_back(key);
}

bool PosixKeyboard::TakePauseRequest() {
  if (terminal_ == nullptr) return false;  // no keys come without a terminal
  ReadTypedKeys();
  if (typed_.empty()) return false;  // the rule between two steps
  auto it = std::find(typed_.begin(), typed_.end(), kPauseKey);
  if (it == typed_.end()) return false;
  // Keys typed before the pause key stay waiting: only one typed after it
  // ends the pause.
  keys_before_pause_ = static_cast<std::size_t>(it - typed_.begin());
  typed_.erase(it);
  paused_ = true;
  return true;
}

bool PosixKeyboard::TakeTypedKey() {
  if (!paused_) {
    if (typed_.empty()) return false;
    typed_.pop_front();
    return true;
  }
  while (typed_.size() > keys_before_pause_) {
    auto it = typed_.begin() + static_cast<std::ptrdiff_t>(keys_before_pause_);
    int key = *it;
    typed_.erase(it);
    if (key != kPauseKey) return true;  // the pause key again keeps the run paused
  }
  return false;
}

Keyboard::Event PosixKeyboard::WaitForKeyOrBreak() {
  Event event = WaitForEvent();
  paused_ = false;
  return event;
}

Keyboard::Event PosixKeyboard::WaitForEvent() {
  for (;;) {
    if (TakeBreakRequest()) return Event::kBreak;
    if (TakeTypedKey()) return Event::kKey;
    if (terminal_ == nullptr) return Event::kBreak;  // no keyboard to wait for
    // Output given up at a break has shown neither prompt nor pause: nobody
    // is waited for who cannot see what for.
    if (OutputDropped()) return Event::kKey;
    // A terminal that has hung up or failed has nobody at it: the wait
    // ends as if a key had been typed.
    if (terminal_->Gone()) return Event::kKey;
    int key = terminal_->ReadKey(true);
    terminal_->TakeBackIfContinued();  // after a stop and a continue
    if (key >= 0) {
      if (paused_ && key == kPauseKey) continue;  // Ctrl+S again: still paused
      return Event::kKey;
    }
  }
}

bool PosixKeyboard::ReadAhead(const void* keyboard) {
  return PaceNow() < static_cast<const PosixKeyboard*>(keyboard)->next_read_;
}

RequestWatch PosixKeyboard::Requests() const {
  RequestWatch watch;
  watch.count = BreakSignalCount();
  if (terminal_ != nullptr) {
    watch.look_ahead = &ReadAhead;
    watch.keyboard = this;
  }
  return watch;
}

void PosixKeyboard::DiscardKeys() {
  typed_.clear();
  paused_ = false;
  if (terminal_ != nullptr) terminal_->DiscardKeys();
}

void PosixKeyboard::Pause(std::chrono::milliseconds time) {
  struct timespec rest {
    static_cast<time_t>(time.count() / 1000), static_cast<long>(time.count() % 1000) * 1000000L
  };
  // After a stop signal nobody is to be waited for, nor where output was
  // given up at a break.
  if (StopSignalArrived() || OutputDropped()) return;
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR && !StopSignalArrived()) {
  }
}

}  // namespace morvelti::host
