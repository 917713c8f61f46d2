#pragma once

#include <cstdint>

#include "host/dos_error.h"

namespace morvelti::dos {

// Installs the program's interrupt handlers: INT 15h AH=4Fh (the BIOS's
// keyboard intercept) takes Ctrl+Num Lock and Pause itself and passes the
// rest on, INT 1Bh (Ctrl+Break) sets the break request, INT 23h (Ctrl+C) does nothing,
// INT 24h (critical error) fails the call that met it, so that DOS gives
// the program an error number and no "Abort, Retry, Fail?" shows. DOS
// itself puts back INT 23h and INT 24h when the process ends;
// RestoreHandlers puts back INT 15h and INT 1Bh, and every way out of the
// program must call it. InstallHandlers tells whether it installed them
// now, rather than finding them installed.
bool InstallHandlers();
void RestoreHandlers();

// Takes the break request that INT 1Bh set, if any.
bool TakeBreakFlag();

// Takes the pause request that Ctrl+Num Lock or Pause set, if any.
bool TakePauseFlag();
// Whether the run is held: from a pause key until the key that ends the
// pause, which the keyboard handler keeps from the BIOS. Ctrl+Break while
// held ends the pause too, and sets no break request.
bool PauseHeld();
// Ends a pause and drops a pause request not yet taken.
void ReleasePause();

// The DOS error (19 to 31) of the last critical error that INT 24h failed,
// and forgets it; kDosOk when there was none.
host::DosError TakeCriticalError();
// Forgets a critical error that an earlier call left, so that the next
// call's error is its own.
void ForgetCriticalError();

}  // namespace morvelti::dos
