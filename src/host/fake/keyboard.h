#pragma once

#include <deque>
#include <new>
#include <set>

#include "host/keyboard.h"

namespace morvelti::host {

// A scripted keyboard for tests. Polls are numbered from 1, one for each
// TakeBreakRequest; a pause found by the TakePauseRequest just before a
// poll belongs to that poll.
class FakeKeyboard final : public Keyboard {
 public:
  std::set<int> break_polls;  // polls that find a break request
  std::set<int> pause_polls;  // polls that find a pause request
  std::deque<Event> waits;    // what waits for a key get; kKey when empty
  int out_of_memory_poll = 0;  // the poll at which memory runs out (0: never)

  int polls = 0;
  int discards = 0;
  int waits_done = 0;
  int pauses_done = 0;

  bool TakeBreakRequest() override {
    if (++polls == out_of_memory_poll) throw std::bad_alloc();
    return break_polls.count(polls) > 0;
  }
  bool TakePauseRequest() override { return pause_polls.erase(polls + 1) > 0; }
  Event WaitForKeyOrBreak() override {
    ++waits_done;
    if (waits.empty()) return Event::kKey;
    Event event = waits.front();
    waits.pop_front();
    return event;
  }
  void DiscardKeys() override { ++discards; }
  void Pause(std::chrono::milliseconds) override { ++pauses_done; }
};

}  // namespace morvelti::host
