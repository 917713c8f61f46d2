#include "entry/options.h"

namespace morvelti::tools {

namespace {

constexpr std::string_view kTryHelp = "; try 'morvelti --help'\n";

struct Known {
  std::string_view name;
  Mode mode;
};

constexpr Known kOptions[] = {
    {"--help", Mode::kHelp},
    {"--version", Mode::kVersion},
    {"--check", Mode::kCheck},
    {"--preview", Mode::kPreview},
};

Options UsageError(std::string message) {
  return Options{Mode::kUsageError, "morvelti: " + message + std::string(kTryHelp)};
}

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& arguments) {
  if (arguments.empty()) return Options{};
  const std::string_view first = arguments.front();
  for (const Known& known : kOptions) {
    if (first != known.name) continue;
    if (arguments.size() > 1)
      return UsageError("unexpected argument '" + std::string(arguments[1]) + "' after " +
                        std::string(first));
    return Options{known.mode, {}};
  }
  if (first.size() > 1 && first.front() == '-')
    return UsageError("unknown option '" + std::string(first) + "'");
  return UsageError("unexpected argument '" + std::string(first) + "'");
}

std::string HelpText() {
  return "Usage: morvelti [--check | --preview | --help | --version]\n"
         "Writes the same header display file FLnnnnn.ASC into every file area of\n"
         "an EZYCOM board, as MORVELTI.CFG in the current directory says.\n"
         "\n"
         "  (no option)  run: write the header files\n"
         "  --check      look at MORVELTI.CFG and the board as a run would and\n"
         "               report what is wrong; writes nothing\n"
         "  --preview    show the header file as the board's callers will see it;\n"
         "               writes nothing\n"
         "  --help       show this text\n"
         "  --version    show the version\n"
         "\n"
         "Exit status: 0 done, 1 a failure report (--check: something was found),\n"
         "2 no first area directory, 3 broken off, 4 an area directory could not\n"
         "be probed or searched, 64 a wrong command line.\n"
         "See morvelti(1).\n";
}

std::string VersionText() { return "morvelti " MORVELTI_VERSION "\n"; }

}  // namespace morvelti::tools
