#include "run/break_poll.h"

#include "stop/stop.h"

namespace morvelti {

void PollBreak(host::Keyboard& keyboard, console::Console& console) {
  if (keyboard.TakePauseRequest()) {
    console.Refresh(true);
    // Either event resumes the run: a key is not passed on, and a break
    // while paused only ends the pause.
    keyboard.WaitForKeyOrBreak();
  }
  if (keyboard.TakeBreakRequest()) DeliverStop(Stop::Break());
}

void CountedBreakPoll::operator()() {
  const int count = *quiet_.requests;
  if (quiet_.polled && count == quiet_.seen &&
      (quiet_.look_ahead == nullptr || quiet_.look_ahead(quiet_.keyboard)))
    return;
  PollBreak(*keyboard_, *console_);
  // Not reached when the poll ended the run.
  quiet_.seen = count;
  quiet_.polled = true;
}

}  // namespace morvelti
