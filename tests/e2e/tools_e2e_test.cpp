// The built program's options and tools, and its standard error, end to end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "../support/board.h"
#include "../support/run_program.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::MakeBoard;
using testing_support::ProgramResult;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::WriteFile;

// Every entry under `dir` with its kind, size, permissions and modification
// time: any file written, created, removed or renamed changes it.
std::string Listing(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::ostringstream line;
    line << fs::relative(entry.path(), dir).string() << ' ' << static_cast<int>(entry.status().type())
         << ' ' << (entry.is_regular_file() ? entry.file_size() : 0) << ' '
         << static_cast<unsigned>(entry.status().permissions()) << ' '
         << entry.last_write_time().time_since_epoch().count();
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Without(const std::string& text, const std::string& pattern) {
  return std::regex_replace(text, std::regex(pattern), "");
}

TEST(OptionsEndToEnd, AnswerAndEndWithoutTouchingTheBoard) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // a pattern
    std::string error;   // a pattern
  } cases[] = {
      {{"--help"}, 0, "Usage: morvelti \\[--check \\| --preview \\| --help \\| --version\\]\n[^]*", ""},
      {{"--version"}, 0, "morvelti [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
      {{"--frobnicate"}, 64, "", "morvelti: unknown option '--frobnicate'; try 'morvelti --help'\n"},
      {{"board"}, 64, "", "morvelti: unexpected argument 'board'; try 'morvelti --help'\n"},
      {{"--check", "--preview"}, 64, "",
       "morvelti: unexpected argument '--preview' after --check; try 'morvelti --help'\n"},
  };
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 2}});
  const std::string before = Listing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ProgramResult result = RunProgram(dir.path(), {}, c.arguments);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_TRUE(std::regex_match(result.output, std::regex(c.output))) << result.output;
    EXPECT_TRUE(std::regex_match(result.error, std::regex(c.error))) << result.error;
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

TEST(ScanLinesEndToEnd, GoToStandardErrorWithoutATerminal) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> areas;
    int status;
    std::string error;
  } cases[] = {
      {"no AREA1 in the BasePath", {{"EZY/OTHER", 0}}, 2,
       "morvelti: CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING\n"},
      {"no BasePath", {}, 2, "morvelti: AREA1 NOT FOUND, ABORTING\n"},
      {"a sound board", {{"EZY/AREA1", 1}}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeBoard(dir.path(), "EZY\\", c.areas);
    ProgramResult result = RunProgram(dir.path());
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, c.error);
  }

  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}, {"EZY/AREA3", 1}});
  WriteFile(dir / "EZY/AREA2", "");
  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.error, "morvelti: SHIT1\n");
}

class ScreenEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    MakeBoard(dir / "board", "EZY\\", {{"EZY/OTHER", 0}});
  }
  // Runs the program on the terminal with standard error to a file.
  std::string Run(const std::string& environment, TmuxSession** session = nullptr) {
    tmux_ = std::make_unique<TmuxSession>(
        dir / "board", environment + " " + MORVELTI_BINARY + " 2>" + (dir / "err.txt").string());
    EXPECT_TRUE(tmux_->started());
    EXPECT_TRUE(tmux_->WaitFor("EXIT=2")) << tmux_->Text();
    if (session) *session = tmux_.get();
    return ReadFile(dir / "err.txt");
  }
  TempDir dir;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(ScreenEndToEnd, AScreenThatShowsTheLinesWritesNothingToStandardError) {
  TmuxSession* tmux = nullptr;
  EXPECT_EQ(Run("", &tmux), "");
  const std::string text = tmux->Text();
  EXPECT_EQ(text.rfind("  ╔", 0), 0u) << text;
  EXPECT_NE(text.find("CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING"),
            std::string::npos);
  EXPECT_EQ(tmux->Cells()[0][2].colour, 10);  // the frame's corner, light green
}

TEST_F(ScreenEndToEnd, DumbOrNoTermDrawsNoScreen) {
  for (const char* environment : {"TERM=dumb", "env -u TERM"}) {
    SCOPED_TRACE(environment);
    TmuxSession* tmux = nullptr;
    EXPECT_EQ(Run(environment, &tmux),
              "morvelti: CHECK CONFIG FILE! EZYCOM NOT FOUND, AREA1 NOT FOUND, ABORTING\n");
    EXPECT_EQ(tmux->Text().find("╔"), std::string::npos) << tmux->Text();
  }
}

TEST_F(ScreenEndToEnd, NoColorDrawsTheScreenWithoutColours) {
  TmuxSession* tmux = nullptr;
  EXPECT_EQ(Run("NO_COLOR=1", &tmux), "");
  EXPECT_EQ(tmux->Text().rfind("  ╔", 0), 0u) << tmux->Text();
  for (const auto& row : tmux->Cells())
    for (const auto& cell : row) EXPECT_EQ(cell.colour, 7) << cell.glyph;
}

TEST(CheckEndToEnd, ReportsWithoutWritingInTheBoard) {
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 2}, {"EZY/AREA2", 1}});
  ProgramResult sound = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(sound.exit_status, 0);
  EXPECT_EQ(sound.output.substr(sound.output.rfind("morvelti: ")), "morvelti: no findings\n");

  WriteFile(dir / "EZY/AREA1/FL00002.ASC", "old");
  fs::permissions(dir / "EZY/AREA1/FL00002.ASC", fs::perms::owner_read);
  WriteFile(dir / "EZY/AREA2/flt00003 copy.bbs", "");
  const std::string before = Listing(dir.path());
  ProgramResult result = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.error, "");
  EXPECT_NE(result.output.find("EZY\\AREA1\\FL00002.ASC: read-only: the run stops here"),
            std::string::npos) << result.output;
  EXPECT_NE(result.output.find("EZY\\AREA2\\: the host name \"flt00003 copy.bbs\" has no 8.3 form"),
            std::string::npos) << result.output;
  EXPECT_NE(result.output.find("morvelti: 2 findings\n"), std::string::npos) << result.output;
  EXPECT_EQ(Listing(dir.path()), before);
}

TEST(CheckEndToEnd, TellsWhenThisUserMayNotWriteTheAreaDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}});
  fs::permissions(dir.path(), fs::perms::all);  // nobody may write the report there
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  TempDir bin;
  fs::permissions(bin.path(), fs::perms(0755));
  const auto program = testing_support::ProgramCopyForUser(bin.path(), 65534, 65534);
  if (!program) GTEST_SKIP() << "user 65534 may not run a copy of the program in " << bin.path();
  const fs::path out = dir / "out.txt";
  const std::string before = Listing(dir / "EZY");
  const int status = std::system(("cd '" + dir.path().string() + "' && " + as_nobody +
                                  program->string() + " --check >'" + out.string() + "'")
                                     .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(out).find("EZY\\AREA1\\: this user may not create files in this directory"),
            std::string::npos) << ReadFile(out);
  EXPECT_EQ(Listing(dir / "EZY"), before);
}

TEST(PreviewEndToEnd, ShowsTheExampleBoardsHeaderAsTheFixtureHolds) {
  unsetenv("NO_COLOR");
  const fs::path board = fs::path(MORVELTI_SOURCE_DIR) / "examples/board";
  const std::string fixture =
      ReadFile(fs::path(MORVELTI_SOURCE_DIR) / "tests/fixtures/example_board_preview.txt");
  ASSERT_FALSE(fixture.empty());
  const std::string before = Listing(board);

  ProgramResult coloured = RunProgram(board, {}, {"--preview"});
  EXPECT_EQ(coloured.exit_status, 0);
  EXPECT_EQ(coloured.output, fixture);
  EXPECT_EQ(coloured.error, "");

  ProgramResult plain = RunProgram(board, {{"NO_COLOR", "1"}}, {"--preview"});
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(plain.output, Without(fixture, "\x1b\\[[0-9;]*m"));
  EXPECT_EQ(Listing(board), before);
}

}  // namespace
}  // namespace morvelti
