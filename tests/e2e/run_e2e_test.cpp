// End-to-end runs of the built program in a temporary directory.
#include <gtest/gtest.h>

#include <regex>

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
