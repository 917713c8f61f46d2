#include "entry/options.h"

#include <gtest/gtest.h>

namespace morvelti::tools {
namespace {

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
      {{"-h"}, Mode::kUsageError, "morvelti: unknown option '-h'; try 'morvelti --help'\n"},
      {{"MORVELTI.CFG"}, Mode::kUsageError,
       "morvelti: unexpected argument 'MORVELTI.CFG'; try 'morvelti --help'\n"},
      {{"-"}, Mode::kUsageError, "morvelti: unexpected argument '-'; try 'morvelti --help'\n"},
      {{"--check", "--preview"}, Mode::kUsageError,
       "morvelti: unexpected argument '--preview' after --check; try 'morvelti --help'\n"},
      {{"--help", "x"}, Mode::kUsageError,
       "morvelti: unexpected argument 'x' after --help; try 'morvelti --help'\n"},
  };
  for (const OptionCase& c : cases) {
    const Options options = ParseOptions(c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments[0]);
    EXPECT_EQ(options.mode, c.mode) << shown;
    EXPECT_EQ(options.error, c.error) << shown;
  }
}

TEST(ParseOptions, HelpNamesEveryOptionAndTheUsageStatus) {
  const std::string help = HelpText();
  for (const char* word : {"--check", "--preview", "--help", "--version", "64"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace morvelti::tools
