#include "entry/options.h"

#include <gtest/gtest.h>

namespace morvelti::tools {
namespace {

// One command line with the mode and the complete error text expected from it; the error is empty
// when the line is accepted.
struct OptionCase {
  std::vector<std::string_view> arguments;
  Mode mode;
  std::string error;
};

TEST(ParseOptions, TakesNoneOrExactlyOneKnownOption) {
  const OptionCase cases[] = {
      {{}, Mode::kRun, ""},
      {{"--help"}, Mode::kHelp, ""},
      {{"--version"}, Mode::kVersion, ""},
      {{"--check"}, Mode::kCheck, ""},
      {{"--preview"}, Mode::kPreview, ""},
      {{"--chek"}, Mode::kUsageError,
       "morvelti: unknown option '--chek'; try 'morvelti --help'\n"},
      {{"-h"}, Mode::kHelp, ""},
      {{"-V"}, Mode::kVersion, ""},
      {{"-v"}, Mode::kUsageError, "morvelti: unknown option '-v'; try 'morvelti --help'\n"},
      {{"-h", "-V"}, Mode::kUsageError,
       "morvelti: unexpected argument '-V' after -h; try 'morvelti --help'\n"},
      {{"-C"}, Mode::kUsageError,
       "morvelti: option '-C' needs a directory; try 'morvelti --help'\n"},
      {{"--check", "--colour=always"}, Mode::kUsageError,
       "morvelti: --colour goes only with --preview; try 'morvelti --help'\n"},
      {{"--preview", "--colour=sometimes"}, Mode::kUsageError,
       "morvelti: '--colour=sometimes': WHEN is always, never or auto; try 'morvelti --help'\n"},
      {{"MORVELTI.CFG"}, Mode::kUsageError,
       "morvelti: unexpected argument 'MORVELTI.CFG'; try 'morvelti --help'\n"},
      {{"-"}, Mode::kUsageError, "morvelti: unexpected argument '-'; try 'morvelti --help'\n"},
      {{"--check", "--preview"}, Mode::kUsageError,
       "morvelti: unexpected argument '--preview' after --check; try 'morvelti --help'\n"},
      {{"--help", "x"}, Mode::kUsageError,
       "morvelti: unexpected argument 'x' after --help; try 'morvelti --help'\n"},
      // "--" ends the options, and the program takes no other arguments.
      {{"--"}, Mode::kRun, ""},
      {{"--check", "--"}, Mode::kCheck, ""},
      {{"--", "--check"}, Mode::kUsageError,
       "morvelti: unexpected argument '--check'; try 'morvelti --help'\n"},
      {{"--preview", "--", "--"}, Mode::kUsageError,
       "morvelti: unexpected argument '--' after --preview; try 'morvelti --help'\n"},
      {{"--colour"}, Mode::kUsageError,
       "morvelti: --colour goes only with --preview; try 'morvelti --help'\n"},
  };
  for (const OptionCase& c : cases) {
    const Options options = ParseOptions(c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments[0]);
    EXPECT_EQ(options.mode, c.mode) << shown;
    EXPECT_EQ(options.error, c.error) << shown;
  }
}

TEST(ParseOptions, TakesDirectoriesInTheirOrderAndTheColourOfThePreview) {
  struct Case {
    std::vector<std::string_view> arguments;
    Mode mode;
    std::vector<std::string> directories;
    ColourWhen colour;
  } cases[] = {
      {{"-C", "/srv/bbs"}, Mode::kRun, {"/srv/bbs"}, ColourWhen::kAuto},
      {{"-C/srv/bbs", "--check"}, Mode::kCheck, {"/srv/bbs"}, ColourWhen::kAuto},
      {{"--directory=/srv", "-C", "bbs", "--preview"}, Mode::kPreview, {"/srv", "bbs"},
       ColourWhen::kAuto},
      {{"--check", "--directory", "-x"}, Mode::kCheck, {"-x"}, ColourWhen::kAuto},
      {{"--preview", "--colour=always"}, Mode::kPreview, {}, ColourWhen::kAlways},
      {{"--color=never", "--preview"}, Mode::kPreview, {}, ColourWhen::kNever},
      // Alone, as ls --color and git --color take it: always.
      {{"--preview", "--colour"}, Mode::kPreview, {}, ColourWhen::kAlways},
      {{"--color", "--preview"}, Mode::kPreview, {}, ColourWhen::kAlways},
      {{"-C", "--", "--preview", "--"}, Mode::kPreview, {"--"}, ColourWhen::kAuto},
  };
  for (const Case& c : cases) {
    const Options options = ParseOptions(c.arguments);
    SCOPED_TRACE(std::string(c.arguments[0]));
    EXPECT_EQ(options.error, "");
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.directories, c.directories);
    EXPECT_EQ(options.colour, c.colour);
  }
}

TEST(ParseOptions, HelpNamesEveryOptionAndTheUsageStatus) {
  const std::string help = HelpText();
  for (const char* word : {"--check", "--preview", "--help", "-h", "--version", "-V",
                           "--directory=DIR", "--colour[=WHEN]", "--  ", "64", "74"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// --wait takes a whole number of seconds, and goes only with a run; a run
// without it waits for as long as it takes.
TEST(ParseOptions, WaitTakesWholeSecondsAndGoesOnlyWithARun) {
  const std::string wrong =
      "': SECONDS is a whole number from 0 to 31622400; try 'morvelti --help'\n";
  const struct {
    std::vector<std::string_view> arguments;
    long seconds;
    std::string error;
  } cases[] = {
      {{}, -1, ""},
      {{"--wait=0"}, 0, ""},
      {{"--wait=600", "-C", "/srv/bbs"}, 600, ""},
      {{"--wait=31622400"}, 31622400, ""},
      {{"--wait=31622401"}, -1, "morvelti: '--wait=31622401" + wrong},
      {{"--wait=123456789012"}, -1, "morvelti: '--wait=123456789012" + wrong},
      {{"--wait="}, -1, "morvelti: '--wait=" + wrong},
      {{"--wait=-1"}, -1, "morvelti: '--wait=-1" + wrong},
      {{"--wait=1s"}, -1, "morvelti: '--wait=1s" + wrong},
      {{"--wait"}, -1, "morvelti: unknown option '--wait'; try 'morvelti --help'\n"},
      {{"--check", "--wait=5"},
       -1,
       "morvelti: --wait goes only with a run; try 'morvelti --help'\n"},
  };
  for (const auto& c : cases) {
    const Options options = ParseOptions(c.arguments);
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : std::string(c.arguments[0]));
    EXPECT_EQ(options.error, c.error);
    EXPECT_EQ(options.mode, c.error.empty() ? Mode::kRun : Mode::kUsageError);
    EXPECT_EQ(options.wait_seconds, c.seconds);
  }
  const std::string help = HelpText();
  EXPECT_NE(help.find("--wait=SECONDS"), std::string::npos);
  EXPECT_NE(help.find("75"), std::string::npos);
}

}  // namespace
}  // namespace morvelti::tools
