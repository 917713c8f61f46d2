#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config_text.h"
#include "start_program.h"
#include "temp_dir.h"

namespace morvelti::testing_support {

struct ProgramResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // standard output, as bytes
  std::string error;     // standard error, as bytes
};

// Runs the built program in `directory` with `arguments` to its end,
// standard output and standard error to files, no standard input and no
// controlling terminal (so no screen is drawn), with `environment` added
// to the test's own. A run that has not ended after two minutes is killed
// and counts as not exited.
inline ProgramResult RunProgram(const std::filesystem::path& directory,
                                const std::map<std::string, std::string>& environment = {},
                                const std::vector<std::string>& arguments = {}) {
  StartOptions options;
  options.arguments = arguments;
  options.environment.assign(environment.begin(), environment.end());
  StartedProgram program(directory, options);
  ProgramResult result;
  if (std::optional<ProgramEnd> end = program.Finish(std::chrono::minutes(2))) {
    result.exit_status = end->exit_status;
    result.output = end->output;
    result.error = end->error_output;
  }
  return result;
}

}  // namespace morvelti::testing_support
