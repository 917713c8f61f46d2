#pragma once

namespace morvelti::host {

// The one place where host error values become DOS error numbers.
enum class HostCall {
  kLookup,  // open for reading, stat, list: ENOENT on the last component
  kLookupOnTheWay,  // ENOENT where a directory on the way is missing
  kCreate,  // creating a directory entry
  kWrite,   // writing data
  kOther,
};

// A DOS error number for `err` in `call`; -1 for a write that must be
// reported as a short write (the disk or the file is full).
int DosErrorFromErrno(int err, HostCall call);

inline constexpr int kShortWrite = -1;

// The last error value other than 0 that DosErrorFromErrno was given: what
// the host said of the last call that failed.
int LastHostErrno();

}  // namespace morvelti::host
