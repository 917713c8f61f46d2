#pragma once

#include "console/console.h"
#include "host/keyboard.h"

namespace morvelti {

// Takes a pending pause or break request between two steps. A pause waits
// for any key, which only resumes the run; a break while paused resumes it
// too. A break ends the run. The screen is brought up to date before a wait.
void PollBreak(host::Keyboard& keyboard, console::Console& console);

// PollBreak behind a count that the host moves on whenever a request may
// have come: a poll that finds the count where it stood at the last poll
// that found nothing asks the keyboard nothing. The first poll always asks
// (a request may have come before the count was read), and one that ended
// the run leaves the next asking, so that a request that stays is found by
// every poll.
class CountedBreakPoll {
 public:
  CountedBreakPoll(host::Keyboard& keyboard, console::Console& console,
                   const volatile int* requests)
      : keyboard_(&keyboard), console_(&console), requests_(requests) {}
  void operator()();
  /// The poll of the CountedBreakPoll at `self`, as RunHost::break_poll;
  /// the look at the count is made here, with no further call.
  static void Poll(void* self) {
    CountedBreakPoll& poll = *static_cast<CountedBreakPoll*>(self);
    if (poll.polled_ && *poll.requests_ == poll.seen_) return;
    poll();
  }

 private:
  host::Keyboard* keyboard_;
  console::Console* console_;
  const volatile int* requests_;
  int seen_ = 0;
  bool polled_ = false;
};

}  // namespace morvelti
