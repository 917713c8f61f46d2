// Runs that cannot look into an area directory: they go on as the probe's
// value and the count of 0 say, but end with status 4 and tell each failure
// on standard error.
#include <gtest/gtest.h>

#include <cstring>

#include "../support/board.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeBoard;
using testing_support::StartedProgram;
using testing_support::StartOptions;
using testing_support::TempDir;

// The lines of the ten probes of BasePath "EZY\...\" and the search of
// area 1, each with `reason`.
std::string AllLookupsFailed(const std::string& base_path, const std::string& reason) {
  std::string lines;
  for (int area = 1; area <= 10; ++area)
    lines += "morvelti: cannot probe " + base_path + "AREA" + std::to_string(area) + ": " +
             reason + "\n";
  return lines + "morvelti: cannot search " + base_path + "AREA1\\: " + reason + "\n";
}

bool AnyHeaderFile(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".ASC") return true;
  return false;
}

class LookupFailure : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    nobody_ = testing_support::NobodyUser();
    if (!nobody_) GTEST_SKIP() << "no user nobody";
    // The user must reach the board and read its configuration.
    fs::permissions(dir_.path(), fs::perms(0755));
    MakeBoard(dir_ / "board", "EZY\\", {{"EZY/AREA1", 3}});
    fs::permissions(dir_ / "board", fs::perms(0755));
    program_ = testing_support::ProgramCopyForUser(dir_.path(), nobody_->first, nobody_->second);
    if (!program_) GTEST_SKIP() << "user nobody may not run a copy of the program in " << dir_.path();
  }
  StartOptions AsNobody() const {
    StartOptions options;
    options.uid = nobody_->first;
    options.gid = nobody_->second;
    options.program = program_->string();
    return options;
  }

  TempDir dir_;
  std::optional<std::pair<uid_t, gid_t>> nobody_;
  std::optional<fs::path> program_;
};

TEST_F(LookupFailure, BasePathTheUserMayNotEnter) {
  fs::permissions(dir_ / "board" / "EZY", fs::perms(0700));
  StartedProgram program(dir_ / "board", AsNobody());
  auto end = program.Finish();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_status, 4);
  EXPECT_EQ(end->output, "");
  EXPECT_EQ(end->error_output, AllLookupsFailed("EZY\\", std::strerror(EACCES)));
  EXPECT_FALSE(AnyHeaderFile(dir_ / "board"));
}

TEST_F(LookupFailure, AreaDirectoryThatMayBeEnteredButNotListed) {
  fs::permissions(dir_ / "board" / "EZY" / "AREA1", fs::perms(0311));
  StartedProgram program(dir_ / "board", AsNobody());
  auto end = program.Finish();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_status, 4);
  EXPECT_EQ(end->output, "");
  // The probes find AREA1 and miss AREA2; only the search fails.
  EXPECT_EQ(end->error_output,
            "morvelti: cannot search EZY\\AREA1\\: " + std::string(std::strerror(EACCES)) + "\n");
  EXPECT_FALSE(AnyHeaderFile(dir_ / "board"));
}

TEST_F(LookupFailure, NameComponentLongerThanTheHostAllows) {
  const std::string component(300, 'X');
  MakeBoard(dir_ / "board", "EZY\\" + component + "\\", {});
  StartedProgram program(dir_ / "board");
  auto end = program.Finish();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_status, 4);
  EXPECT_EQ(end->output, "");
  EXPECT_EQ(end->error_output,
            AllLookupsFailed("EZY\\" + component + "\\", std::strerror(ENAMETOOLONG)));
}

TEST_F(LookupFailure, LinesComeBelowTheScreenAfterTheTerminalIsGivenBack) {
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  fs::permissions(dir_ / "board" / "EZY" / "AREA1", fs::perms(0311));
  testing_support::TmuxSession tmux(
      dir_ / "board", "setpriv --reuid=" + std::to_string(nobody_->first) +
                          " --regid=" + std::to_string(nobody_->second) +
                          " --clear-groups " + program_->string());
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EXIT=4")) << tmux.Text();
  std::string text = tmux.Text();
  // The banner and the panel stay whole; the line starts the row below the
  // frame, and the shell goes on below it.
  EXPECT_EQ(text.rfind("  ╔", 0), 0u) << text;
  const std::string expected = "═╝\nmorvelti: cannot search EZY\\AREA1\\: " +
                               std::string(std::strerror(EACCES)) + "\nEXIT=4\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

}  // namespace
}  // namespace morvelti
