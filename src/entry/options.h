#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvelti::tools {

// What the command line asks for. No argument is the run itself.
enum class Mode { kRun, kHelp, kVersion, kCheck, kPreview, kUsageError };

struct Options {
  Mode mode = Mode::kRun;
  std::string error;  // for kUsageError: the one-line message, with its line end
};

// Reads the arguments after the program name: none, or exactly one of
// --help, --version, --check, --preview.
Options ParseOptions(const std::vector<std::string_view>& arguments);

// The text of --help and of --version, each ending in a line feed.
std::string HelpText();
std::string VersionText();

}  // namespace morvelti::tools
