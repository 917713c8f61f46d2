#pragma once

// For the tests: a status shows as its number in a failed expectation.
#include <ostream>

#include "stop/exit_status.h"

namespace morvelti {

inline void PrintTo(ExitStatus status, std::ostream* os) { *os << StatusCode(status); }

}  // namespace morvelti
