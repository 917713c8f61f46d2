#pragma once

#include <string_view>
#include <vector>

#include "stop/exit_status.h"

namespace morvelti::tools {

// Does what the arguments after the program name ask for (the run itself
// when there are none) and returns the exit status.
ExitStatus RunCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace morvelti::tools
