#pragma once

#include "console/console.h"
#include "host/keyboard.h"
#include "stop/quiet_break_count.h"

namespace morvelti {

// Takes a pending pause or break request between two steps. A pause waits
// for any key, which only resumes the run; a break while paused resumes it
// too. A break ends the run. The screen is brought up to date before a wait.
void PollBreak(host::Keyboard& keyboard, console::Console& console);

// PollBreak behind a count that the host moves on whenever a request may
// have come: a poll that finds the count where it stood at the last poll
// that found nothing asks the keyboard nothing, unless the keyboard's next
// look at a pace is due (`watch.look_ahead`). The first poll always asks (a
// request may have come before the count was read), and one that ended
// the run leaves the next asking, so that a request that stays is found by
// every poll.
class CountedBreakPoll {
 public:
  /// `watch.count` must be given.
  CountedBreakPoll(host::Keyboard& keyboard, console::Console& console,
                   const host::RequestWatch& watch)
      : keyboard_(&keyboard), console_(&console) {
    quiet_.requests = watch.count;
    quiet_.look_ahead = watch.look_ahead;
    quiet_.keyboard = watch.keyboard;
  }
  void operator()();
  /// Where the count stood at the last poll that found nothing, for the
  /// steps to look at before they poll (RunHost::quiet_count).
  const QuietBreakCount& quiet() const { return quiet_; }
  /// The poll of the CountedBreakPoll at `self`, as RunHost::break_poll;
  /// the look at the count is made here, with no further call.
  static void Poll(void* self) {
    CountedBreakPoll& poll = *static_cast<CountedBreakPoll*>(self);
    if (poll.quiet_.Quiet()) return;
    poll();
  }

 private:
  host::Keyboard* keyboard_;
  console::Console* console_;
  QuietBreakCount quiet_;
};

}  // namespace morvelti
