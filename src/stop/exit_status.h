#pragma once

namespace morvelti {

// The exit status of the process, whatever the entry point.
enum class ExitStatus : int {
  kNormal = 0,
  kError = 1,         // a stop with a report; --check found a fault
  kNoFirstArea = 2,   // the first area directory is missing
  kBreak = 3,         // ended by Ctrl+Break (Ctrl+C, SIGINT, SIGTERM)
  kLookupFailed = 4,  // ended normally, but an area directory could not be
                      // probed or searched
  kBoardLocked = 75,  // another run held the board's lock for longer than the
                      // run would wait (--wait); nothing was written
  kUsage = 64,        // a command line that could not be understood
  kOutputFailed = 74, // the text asked for could not be written to standard
                      // output (as sysexits.h's EX_IOERR, beside its EX_USAGE)
};

constexpr int StatusCode(ExitStatus status) { return static_cast<int>(status); }

}  // namespace morvelti
