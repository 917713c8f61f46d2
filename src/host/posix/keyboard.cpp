#include "host/posix/keyboard.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace morvelti::host {

namespace {

constexpr int kPauseKey = 0x13;  // Ctrl+S
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
// How often the terminal is looked at for a pause key between two steps.
constexpr std::chrono::milliseconds kKeyReadInterval{10};

volatile sig_atomic_t g_break_requested = 0;
struct sigaction g_previous[3];

extern "C" void OnBreakSignal(int) { g_break_requested = 1; }

}  // namespace

PosixKeyboard::PosixKeyboard(AnsiTerminal* terminal) : terminal_(terminal) {
  g_break_requested = 0;
  struct sigaction action {};
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key ends on a break
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &action, &g_previous[i]);
}

PosixKeyboard::~PosixKeyboard() {
  for (int i = 0; i < 3; ++i) sigaction(kBreakSignals[i], &g_previous[i], nullptr);
}

bool PosixKeyboard::TakeBreakRequest() {
  if (!g_break_requested) return false;
  g_break_requested = 0;
  return true;
}

void PosixKeyboard::ReadTypedKeys() {
  if (terminal_ == nullptr) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_read_ < kKeyReadInterval) return;
  last_read_ = now;
  for (int key; (key = terminal_->ReadKey(false)) >= 0;) typed_.push_back(key);
}

bool PosixKeyboard::TakePauseRequest() {
  ReadTypedKeys();
  auto it = std::find(typed_.begin(), typed_.end(), kPauseKey);
  if (it == typed_.end()) return false;
  typed_.erase(it);
  return true;
}

Keyboard::Event PosixKeyboard::WaitForKeyOrBreak() {
  for (;;) {
    if (TakeBreakRequest()) return Event::kBreak;
    if (!typed_.empty()) {
      typed_.pop_front();
      return Event::kKey;
    }
    if (terminal_ == nullptr) return Event::kBreak;  // no keyboard to wait for
    int key = terminal_->ReadKey(true);
    if (key >= 0) return Event::kKey;
    // Interrupted: a break signal, or the terminal is gone.
    if (TakeBreakRequest()) return Event::kBreak;
    if (!terminal_->HasPendingKey() && errno != EINTR) return Event::kKey;
  }
}

void PosixKeyboard::DiscardKeys() {
  typed_.clear();
  if (terminal_ != nullptr) terminal_->DiscardKeys();
}

void PosixKeyboard::Pause(std::chrono::milliseconds time) {
  struct timespec rest {
    static_cast<time_t>(time.count() / 1000), static_cast<long>(time.count() % 1000) * 1000000L
  };
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace morvelti::host
