#pragma once

#include <chrono>

namespace morvelti::host {

// The keys that matter to a run: the break key, the pause key, and the one
// keystroke of the key prompt. Other keys typed during the run wait unseen
// until they are read or discarded.
class Keyboard {
 public:
  enum class Event { kKey, kBreak };

  virtual ~Keyboard() = default;
  /// Takes a pending break request, if any. A request to stop that is not
  /// the break key (SIGTERM, SIGHUP, a console that closes) is never used
  /// up: every later call finds it, so a pause cannot swallow it.
  virtual bool TakeBreakRequest() = 0;
  /// Takes a pending pause request, if any; other typed keys stay waiting.
  virtual bool TakePauseRequest() = 0;
  /// Waits for one keystroke, which is consumed, or for a break request,
  /// which is taken. After a pause request only a keystroke typed after the
  /// pause key counts, and the pause key again is none: it keeps the pause.
  virtual Event WaitForKeyOrBreak() = 0;
  /// Drops every keystroke typed so far.
  virtual void DiscardKeys() = 0;
  /// Waits a fixed time.
  virtual void Pause(std::chrono::milliseconds time) = 0;
};

// How the steps can tell, without asking the keyboard, that it has no
// request for them. (Plain functions and pointers: MORVELTI.COM has little
// room for code.)
struct RequestWatch {
  /// Moves on whenever a break or pause request may have come; nullptr
  /// where a request is only seen by asking for it.
  const volatile int* count = nullptr;
  /// Where requests also come that the count does not tell of, and the
  /// keyboard looks for them at a pace (keys typed on a terminal): whether
  /// its next look is still ahead, asked with `keyboard`. None: the count
  /// tells of every request.
  bool (*look_ahead)(const void* keyboard) = nullptr;
  const void* keyboard = nullptr;
};

}  // namespace morvelti::host
