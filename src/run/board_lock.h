#pragma once

#include <string_view>

#include "host/keyboard.h"
#include "stop/run_control.h"

namespace morvelti {

// Waits until this run holds the board's lock, so that one run at a time
// writes a board's header files. The lock is on the directory that holds
// the area directories (BasePath + "AREA1" less its last name) and lasts
// until the process ends. A break ends the wait like any other step. A
// directory that is missing, or that this user may not open, is left to
// the area scan, which reports what it finds there.
void WaitForBoard(RunControl& run, host::Keyboard& keyboard, std::string_view base_path);

}  // namespace morvelti
