// End-to-end runs of the built program in a temporary directory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <regex>

#include "../support/board.h"
#include "../support/report_text.h"
#include "../support/run_program.h"
#include "../support/temp_dir.h"

namespace morvelti {
namespace {

using testing_support::WithoutAddress;

using testing_support::ConfigText;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(RunEndToEnd, MissingConfigurationIsFileNotFoundWithoutLine) {
  TempDir dir;
  std::filesystem::create_directory(dir / "board");
  auto result = RunProgram(dir / "board");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(WithoutAddress(result.output),
            "\r\nFile not found in module MORVELTI at address SSSS:OOOO\r\n");
}

TEST(RunEndToEnd, TwentyOneValuesAreInputPastEndOfFile) {
  TempDir dir;
  std::string text = ConfigText("C:\\NOWHERE\\");
  text.erase(text.size() - 4);  // drop the last value and its line end
  WriteFile(dir / "board" / "MORVELTI.CFG", text);
  auto result = RunProgram(dir / "board");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(WithoutAddress(result.output),
            "\r\nInput past end of file in module MORVELTI at address SSSS:OOOO\r\n");
}

}  // namespace
}  // namespace morvelti

namespace morvelti {
namespace {

// Finished header files keep their descriptors until their batch is
// installed: under a low limit of open files the run installs early and
// ends whole, with no "Too many files".
TEST(RunEndToEnd, ALowLimitOfOpenFilesInstallsTheBatchEarly) {
  TempDir dir;
  testing_support::MakeBoard(dir / "board", "EZY\\",
                             {{"EZY/AREA1", 100}, {"EZY/AREA2", 100}, {"EZY/AREA3", 100}});
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  rlimit low = old_limit;
  low.rlim_cur = 48;  // far fewer than the 300 names of the board
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  auto result = RunProgram(dir / "board");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old_limit), 0);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const std::string header = testing_support::ExpectedHeader("EZY\\");
  for (int area = 1; area <= 3; ++area)
    EXPECT_EQ(testing_support::HeaderFiles(dir / "board" / "EZY" / ("AREA" + std::to_string(area)),
                                           header)
                  .size(),
              100u)
        << "AREA" << area;
}

}  // namespace
}  // namespace morvelti
