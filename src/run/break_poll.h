#pragma once

#include "console/console.h"
#include "host/keyboard.h"

namespace morvelti {

// Takes a pending pause or break request between two steps. A pause waits
// for any key, which only resumes the run; a break while paused resumes it
// too. A break ends the run. The screen is brought up to date before a wait.
void PollBreak(host::Keyboard& keyboard, console::Console& console);

}  // namespace morvelti
