#pragma once

#include <cstdint>

#include "host/dos_error.h"

namespace morvelti::dos {

// The error number a failed INT 21h call gives the run. DOS's own numbers
// pass unchanged, except the few that the table in error_table.cpp sorts into
// the numbers the other hosts give for the same failure. A call during
// which INT 24h ran gives the device error the handler saw, whatever its
// AX: call ForgetCriticalError (handlers.h) before each call.
host::DosError ErrorOfCall(std::uint16_t ax);

}  // namespace morvelti::dos
