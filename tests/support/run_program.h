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
  std::string error;     // standard error, as bytes
};

// Runs the built program in `directory` with `arguments`, standard output
// and standard error to files, no standard input and no controlling
// terminal (so no screen is drawn), with `environment` added to the test's
// own.
inline ProgramResult RunProgram(const std::filesystem::path& directory,
                                const std::map<std::string, std::string>& environment = {},
                                const std::vector<std::string>& arguments = {}) {
  std::filesystem::path out = directory.parent_path() / (directory.filename().string() + ".out");
  std::filesystem::path err = directory.parent_path() / (directory.filename().string() + ".err");
  pid_t child = fork();
  if (child == 0) {
    setsid();  // leaves the test's terminal behind
    if (chdir(directory.c_str()) != 0) _exit(126);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>("morvelti")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(MORVELTI_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ProgramResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.output = ReadFile(out);
  result.error = ReadFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

}  // namespace morvelti::testing_support
