#pragma once

#include "host/dos_error.h"

namespace morvelti::host {

// What a Win32 call was doing when it failed, where that decides the DOS
// error: a full disk is a short write while writing data, no room for an
// entry while creating one.
enum class Win32Call { kCreate, kWrite, kOther };

// The DOS error number for the Win32 error `error` in `call`;
// kWin32ShortWrite for a write that must be reported as a short write.
DosError DosErrorFromWin32(unsigned long error, Win32Call call);

// No DOS error has this number.
inline constexpr DosError kWin32ShortWrite{0xFFFF};

// The last Win32 error other than 0 that DosErrorFromWin32 was given: what
// the host said of the last call that failed.
unsigned long LastWin32Error();

}  // namespace morvelti::host
