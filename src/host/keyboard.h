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

}  // namespace morvelti::host
