#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/preview.h"

namespace morvelti::tools {

// What the command line asks for. No option is the run itself.
enum class Mode { kRun, kHelp, kVersion, kCheck, kPreview, kUsageError };

struct Options {
  Mode mode = Mode::kRun;
  // -C DIR / --directory=DIR, in their order: each is entered from the one
  // before, before anything else is done.
  std::vector<std::string> directories;
  ColourWhen colour = ColourWhen::kAuto;
  // --wait=SECONDS: how long a run waits for the board's lock while another
  // run holds it (0: not at all); -1: for as long as it takes.
  long wait_seconds = -1;
  std::string error;  // for kUsageError: the one-line message, with its line end
};

// Reads the arguments after the program name: any number of -C DIR, then
// none or exactly one of --help (-h), --version (-V), --check, --preview;
// --colour[=WHEN] goes only with --preview, --wait=SECONDS only with the
// run. "--" ends the options; the program takes no other arguments, so any
// after it is an error.
Options ParseOptions(const std::vector<std::string_view>& arguments);

// The text of --help and of --version, each ending in a line feed.
std::string HelpText();
std::string VersionText();

}  // namespace morvelti::tools
