#pragma once

#include <cstdint>

namespace morvelti::dos {

// The error number a failed INT 21h call gives the run. DOS's own numbers
// pass unchanged, except the few that the table in error_table.cpp sorts into
// the numbers the other hosts give for the same failure.
int ErrorOfCall(std::uint16_t ax);

}  // namespace morvelti::dos
