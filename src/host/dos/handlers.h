#pragma once

#include <cstdint>

namespace morvelti::dos {

// Installs the program's interrupt handlers: INT 1Bh (Ctrl+Break) sets the
// break request, INT 23h (Ctrl+C) does nothing, INT 24h (critical error)
// fails the call that met it, so that DOS gives the program an error number
// and no "Abort, Retry, Fail?" shows. DOS itself puts back INT 23h and INT
// 24h when the process ends; RestoreHandlers puts back INT 1Bh.
void InstallHandlers();
void RestoreHandlers();

// Takes the break request that INT 1Bh set, if any.
bool TakeBreakFlag();

// The DOS error number (19 to 31) of the last critical error that INT 24h
// failed, and forgets it; 0 when there was none.
int TakeCriticalError();

}  // namespace morvelti::dos
