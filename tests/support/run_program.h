#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config_text.h"
#include "temp_dir.h"

namespace morvelti::testing_support {

struct ProgramResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string output;    // standard output, as bytes
};

// Runs the built program in `directory` with standard output to a file,
// no standard input and no controlling terminal (so no screen is drawn),
// with `environment` added to the test's own.
inline ProgramResult RunProgram(const std::filesystem::path& directory,
                                const std::map<std::string, std::string>& environment = {}) {
  std::filesystem::path out = directory.parent_path() / (directory.filename().string() + ".out");
  pid_t child = fork();
  if (child == 0) {
    setsid();  // leaves the test's terminal behind
    if (chdir(directory.c_str()) != 0) _exit(126);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execl(MORVELTI_BINARY, "morvelti", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ProgramResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.output = ReadFile(out);
  std::filesystem::remove(out);
  return result;
}

}  // namespace morvelti::testing_support
