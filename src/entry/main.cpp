/*
 * Returns RunCommandLine's status code for the arguments after the program name.
 */
#include <string_view>
#include <vector>

#include "entry/command_line.h"

int main(int argc, char** argv) {
  return morvelti::StatusCode(
      morvelti::tools::RunCommandLine(std::vector<std::string_view>(argv + 1, argv + argc)));
}
