#pragma once

// src/entry: the programs' entry points: the POSIX and Windows main, the
// DOS main (and what its test builds may add to it, dos_main.h),
// morvelti-where's main, the command line and its options. Nothing
// includes this folder but its own files and the DOS test builds.

#include <string_view>
#include <vector>

#include "stop/exit_status.h"

namespace morvelti::tools {

// Does what the arguments after the program name ask for (the run itself
// when there are none) and returns the exit status.
ExitStatus RunCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace morvelti::tools
