#pragma once

#include <string_view>
#include <vector>

namespace morvelti::tools {

// Does what the arguments after the program name ask for (the run itself
// when there are none) and returns the exit status.
int RunCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace morvelti::tools
