#pragma once

#include "host/dos_error.h"

namespace morvelti::host {

// The one place where host error values become DOS error numbers.
enum class HostCall {
  kLookup,  // open for reading, stat, list: ENOENT on the last component
  kLookupOnTheWay,  // ENOENT where a directory on the way is missing
  kCreate,  // creating a directory entry
  kWrite,   // writing data
  kOther,
};

// The DOS error for `err` in `call`; kShortWrite for a write that must be
// reported as a short write (the disk or the file is full).
DosError DosErrorFromErrno(int err, HostCall call);

// No DOS error has this number.
inline constexpr DosError kShortWrite{0xFFFF};

// The last error value other than 0 that DosErrorFromErrno was given: what
// the host said of the last call that failed.
int LastHostErrno();

}  // namespace morvelti::host
