#include "entry/options.h"

#include <optional>

namespace morvelti::tools {

namespace {

constexpr std::string_view kTryHelp = "; try 'morvelti --help'\n";
constexpr std::string_view kDirectoryLong = "--directory";
constexpr std::string_view kColourNames[] = {"--colour", "--color"};

struct Known {
  std::string_view name;
  std::string_view short_name;
  Mode mode;
};

constexpr Known kModes[] = {
    {"--help", "-h", Mode::kHelp},
    {"--version", "-V", Mode::kVersion},
    {"--check", "", Mode::kCheck},
    {"--preview", "", Mode::kPreview},
};

Options UsageError(std::string message) {
  Options options;
  options.mode = Mode::kUsageError;
  options.error = "morvelti: " + message + std::string(kTryHelp);
  return options;
}

std::optional<Mode> ModeOf(std::string_view argument) {
  // An empty short_name means that the mode has no short form. Without the emptiness test an empty
  // argument would match --check, the first entry without one.
  for (const Known& known : kModes)
    if (argument == known.name || (!known.short_name.empty() && argument == known.short_name))
      return known.mode;
  return std::nullopt;
}

// "--colour=WHEN" or "--color=WHEN": the text after '='; "--colour" or
// "--color" alone: "always", as ls and git take it; nullopt for another
// argument.
std::optional<std::string_view> ColourValue(std::string_view argument) {
  for (std::string_view name : kColourNames) {
    if (argument == name) return "always";
    if (argument.substr(0, name.size()) == name && argument.size() > name.size() &&
        argument[name.size()] == '=')
      return argument.substr(name.size() + 1);
  }
  return std::nullopt;
}

// "--wait=SECONDS": the text after '=', or nullopt for another argument.
std::optional<std::string_view> WaitValue(std::string_view argument) {
  constexpr std::string_view kWait = "--wait=";
  if (argument.substr(0, kWait.size()) != kWait) return std::nullopt;
  return argument.substr(kWait.size());
}

// A whole number of seconds, 0 to a year's; nullopt for anything else.
std::optional<long> Seconds(std::string_view text) {
  constexpr long kMost = 366L * 24 * 60 * 60;
  if (text.empty() || text.size() > 8) return std::nullopt;
  long seconds = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > kMost) return std::nullopt;
  return seconds;
}

}  // namespace

Options ParseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  std::string mode_name;  // as written, for the message about a second one
  bool colour_given = false;
  bool options_ended = false;  // after "--" every argument is an operand
  bool wait_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended) {
      // The program takes no operands.
      return UsageError("unexpected argument '" + std::string(argument) + "'" +
                        (mode_name.empty() ? std::string() : " after " + mode_name));
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument == "-C" || argument == kDirectoryLong) {
      if (i + 1 == arguments.size())
        return UsageError("option '" + std::string(argument) + "' needs a directory");
      options.directories.emplace_back(arguments[++i]);
      continue;
    }
    if (argument.size() > 2 && argument.substr(0, 2) == "-C" && argument[2] != '-') {
      options.directories.emplace_back(argument.substr(2));
      continue;
    }
    if (argument.substr(0, kDirectoryLong.size() + 1) == std::string(kDirectoryLong) + "=") {
      options.directories.emplace_back(argument.substr(kDirectoryLong.size() + 1));
      continue;
    }
    if (std::optional<std::string_view> when = ColourValue(argument)) {
      if (*when == "always") {
        options.colour = ColourWhen::kAlways;
      } else if (*when == "never") {
        options.colour = ColourWhen::kNever;
      } else if (*when == "auto") {
        options.colour = ColourWhen::kAuto;
      } else {
        return UsageError("'" + std::string(argument) +
                          "': WHEN is always, never or auto");
      }
      colour_given = true;
      continue;
    }
    if (std::optional<std::string_view> value = WaitValue(argument)) {
      const std::optional<long> seconds = Seconds(*value);
      if (!seconds)
        return UsageError("'" + std::string(argument) +
                          "': SECONDS is a whole number from 0 to 31622400");
      options.wait_seconds = *seconds;
      wait_given = true;
      continue;
    }
    if (std::optional<Mode> mode = ModeOf(argument)) {
      if (!mode_name.empty())
        return UsageError("unexpected argument '" + std::string(argument) + "' after " +
                          mode_name);
      options.mode = *mode;
      mode_name = std::string(argument);
      continue;
    }
    if (!mode_name.empty())
      return UsageError("unexpected argument '" + std::string(argument) + "' after " +
                        mode_name);
    if (argument.size() > 1 && argument.front() == '-')
      return UsageError("unknown option '" + std::string(argument) + "'");
    return UsageError("unexpected argument '" + std::string(argument) + "'");
  }
  if (colour_given && options.mode != Mode::kPreview)
    return UsageError("--colour goes only with --preview");
  if (wait_given && options.mode != Mode::kRun) return UsageError("--wait goes only with a run");
  return options;
}

std::string HelpText() {
  return "Usage: morvelti [-C DIR] [--check | --preview [--colour[=WHEN]] | --help | --version]\n"
         "Writes the same header display file FLnnnnn.ASC into every file area of\n"
         "an EZYCOM board, as MORVELTI.CFG in the current directory says.\n"
         "\n"
         "  (no option)        run: write the header files\n"
         "  -C, --directory=DIR\n"
         "                     change to DIR first, as if started there\n"
         "  --check            look at MORVELTI.CFG and the board as a run would\n"
         "                     and report what is wrong; writes nothing\n"
         "  --preview          show the header file as the board's callers will\n"
         "                     see it; writes nothing\n"
         "  --colour[=WHEN]    with --preview: colour codes always, never, or auto\n"
         "                     (the default: only on a terminal, and not with NO_COLOR);\n"
         "                     --colour alone is --colour=always\n"
         "  --wait=SECONDS     with a run: while another run holds the board's lock,\n"
         "                     wait for it at most SECONDS (0: not at all)\n"
         "  -h, --help         show this text\n"
         "  -V, --version      show the version\n"
         "  --                 end of the options\n"
         "\n"
         "Exit status: 0 done, 1 a failure report (--check: something was found),\n"
         "2 no first area directory, 3 broken off, 4 an area directory could not\n"
         "be probed or searched, 64 a wrong command line or a -C directory that\n"
         "cannot be entered, 74 standard output could not be written, 75 the\n"
         "board still locked by another run after --wait's time.\n"
         "See morvelti(1).\n";
}

std::string VersionText() { return "morvelti " MORVELTI_VERSION "\n"; }

}  // namespace morvelti::tools
