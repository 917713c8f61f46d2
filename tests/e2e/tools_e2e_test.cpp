// The built program's options and tools, and its standard error, end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
using testing_support::ProgramEnd;
using testing_support::ProgramResult;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::StartedProgram;
using testing_support::StartOptions;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::WriteFile;

// Every entry under `dir` with its kind, size, permissions and modification
// time: any file written, created, removed or renamed changes it.
std::string Listing(const fs::path& dir) {
  std::vector<std::string> lines;
  // The iterator visits entries in no promised order, so the lines are sorted below before they
  // are joined. Without that, two listings of an untouched tree could differ.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::ostringstream line;
    // Paths are taken relative to `dir`, and `dir` itself gets no line, so a change to its own
    // permissions does not show. The size is asked of regular files only, since for a directory it
    // depends on the platform; other kinds give 0. Contents are not read: a rewrite of equal
    // length shows by its time alone.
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

// Removes each match of an ECMAScript pattern and keeps the rest. With the colour pattern of the
// preview test, ESC[1;32mA ESC[0m loses both sequences and only the text between them stays.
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
      {{"--help"}, 0, "Usage: morvelti \\[-C DIR\\] \\[--check \\| --preview [^\n]*\n[^]*", ""},
      {{"-h"}, 0, "Usage: morvelti [^]*", ""},
      {{"--version"}, 0, "morvelti [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
      {{"-V"}, 0, "morvelti [0-9]+\\.[0-9]+\\.[0-9]+\n", ""},
      {{"-C", "no such board", "--check"}, 64, "",
       "morvelti: cannot change to directory 'no such board': No such file or directory\n"},
      {{"--frobnicate"}, 64, "", "morvelti: unknown option '--frobnicate'; try 'morvelti --help'\n"},
      {{"board"}, 64, "", "morvelti: unexpected argument 'board'; try 'morvelti --help'\n"},
      {{"--check", "--preview"}, 64, "",
       "morvelti: unexpected argument '--preview' after --check; try 'morvelti --help'\n"},
      // "--" ends the options; the program takes no other arguments.
      {{"--check", "--"}, 0, "[^]*morvelti: no findings\n", ""},
      {{"--", "--check"}, 64, "",
       "morvelti: unexpected argument '--check'; try 'morvelti --help'\n"},
      // --colour alone is --colour=always, also into a file.
      {{"--preview", "--colour"}, 0, "\x1b\\[[^]*", ""},
      {{"--color", "--preview"}, 0, "\x1b\\[[^]*", ""},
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

// What was asked for is the text on standard output: when it cannot be
// written, that is said on standard error and the status is 74.
TEST(OptionsEndToEnd, AStandardOutputThatCannotBeWrittenIsAnError) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "this machine has no /dev/full";
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 2}});
  const std::string before = Listing(dir.path());
  for (const char* option : {"--help", "--version", "--check", "--preview"}) {
    SCOPED_TRACE(option);
    StartOptions options;
    options.arguments = {option};
    options.stdout_fd = full;
    std::optional<ProgramEnd> end = StartedProgram(dir.path(), options).Finish(std::chrono::minutes(2));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 74);
    EXPECT_EQ(end->error_output,
              "morvelti: cannot write to standard output: No space left on device\n");
  }
  close(full);
  EXPECT_EQ(Listing(dir.path()), before);
}

TEST(DirectoryOptionEndToEnd, RunsTheBoardAsIfStartedThere) {
  TempDir dir;
  const fs::path board = dir / "srv/bbs";
  MakeBoard(board, "EZY\\", {{"EZY/AREA1", 2}});
  fs::create_directories(dir / "elsewhere");
  // Each -C starts from the directory the one before it reached: from elsewhere, ../srv leads to
  // srv, and bbs then leads to srv/bbs, which is the board. If both were taken from the starting
  // directory, bbs would not be found.
  ProgramResult run = RunProgram(dir / "elsewhere", {}, {"-C", "../srv", "-C", "bbs"});
  EXPECT_EQ(run.exit_status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  // The list must match exactly: one header for each of the 2 file areas the board was made with,
  // and no other.
  EXPECT_EQ(testing_support::HeaderFiles(board / "EZY/AREA1",
                                         testing_support::ExpectedHeader("EZY\\")),
            (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC"}));
  // Nothing may be left where the program was started, only in the directory that -C chose.
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // The long form is given an absolute path here, and the check meets a board whose headers the
  // first run has already written. Those must not count as findings.
  ProgramResult check = RunProgram(dir / "elsewhere", {}, {"--directory=" + board.string(), "--check"});
  EXPECT_EQ(check.exit_status, 0) << check.output;
  EXPECT_NE(check.output.find("EZY\\AREA1\\: note: 2 file areas"), std::string::npos)
      << check.output;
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
  // Each case needs a directory of its own, because areas left from one board would change what
  // the next scan finds. The messages are compared as exact text, not as patterns; the two
  // aborting cases share status 2, so only the text tells them apart.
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
  // AREA2 is a plain file between two real area directories. The scan reports it with a single
  // line, and the run still ends with status 0.
  WriteFile(dir / "EZY/AREA2", "");
  ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.error, "morvelti: SHIT1\n");
}

// What the run knows of why the first area directory is missing follows
// its scan line, for a cron user who reads only these lines.
TEST(ScanLinesEndToEnd, NameTheCauseOfAMissingFirstArea) {
  struct Case {
    const char* name;
    std::string base_path;
    std::string mark;  // bytes before the configuration
    std::map<std::string, std::string> environment;
    std::string error;
  } cases[] = {
      {"a typo in the drive variable", "C:\\EZY\\", "", {{"MORVELTI_DRIV_C", "."}},
       "morvelti: AREA1 NOT FOUND, ABORTING\n"
       "morvelti: cannot find C:\\EZY\\AREA1: drive C: has no MORVELTI_DRIVE_C variable, so it "
       "does not exist (morvelti --check says more)\n"},
      {"a byte order mark", "EZY\\", "\xEF\xBB\xBF", {},
       "morvelti: AREA1 NOT FOUND, ABORTING\n"
       "morvelti: cannot find EZY\\AREA1: MORVELTI.CFG begins with a UTF-8 byte order mark "
       "(bytes EF BB BF), which the run reads as the first bytes of the BasePath (morvelti "
       "--check says more)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeBoard(dir.path(), c.base_path, {{"EZY/AREA1", 1}});
    WriteFile(dir / "MORVELTI.CFG", c.mark + ReadFile(dir / "MORVELTI.CFG"));
    ProgramResult result = RunProgram(dir.path(), c.environment);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, c.error);
  }
}

// Runs the program in a tmux terminal on a board that has a BasePath but no AREA1, so each run
// aborts with status 2 and has lines to show. The tests then look at where those lines went: to
// the screen, which tmux can read back, or to the file that takes standard error.
class ScreenEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and keeps the test body from running, so no test reaches Run
    // without tmux.
    if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    MakeBoard(dir / "board", "EZY\\", {{"EZY/OTHER", 0}});
  }
  // Runs the program on the terminal with standard error to a file.
  std::string Run(const std::string& environment, TmuxSession** session = nullptr) {
    // The environment text goes in front of the program as part of the command line, so it may be
    // an assignment such as TERM=dumb or a command such as env -u TERM. The error file lies beside
    // the board, not in it. A second call replaces the session, and pointers handed out earlier
    // then dangle.
    tmux_ = std::make_unique<TmuxSession>(
        dir / "board", environment + " " + MORVELTI_BINARY + " 2>" + (dir / "err.txt").string());
    EXPECT_TRUE(tmux_->started());
    // The error file is read only after this wait, when the program has ended and written all it
    // will. These are EXPECT checks because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(tmux_->WaitFor("EXIT=2")) << tmux_->Text();
    // The pointer is only lent: the fixture keeps ownership.
    if (session) *session = tmux_.get();
    return ReadFile(dir / "err.txt");
  }
  // Declared before the session so that it is destroyed after it: the terminal is gone before its
  // working directory is removed.
  TempDir dir;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(ScreenEndToEnd, AScreenThatShowsTheLinesWritesNothingToStandardError) {
  TmuxSession* tmux = nullptr;
  EXPECT_EQ(Run("", &tmux), "");
  const std::string text = tmux->Text();
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  // The corner follows two blanks, which puts it in column 2, the cell whose colour is read below.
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
    // The lines on standard error are not enough: a missing corner shows that no frame was drawn
    // as well.
    EXPECT_EQ(tmux->Text().find("╔"), std::string::npos) << tmux->Text();
  }
}

TEST_F(ScreenEndToEnd, NoColorDrawsTheScreenWithoutColours) {
  TmuxSession* tmux = nullptr;
  EXPECT_EQ(Run("NO_COLOR=1", &tmux), "");
  EXPECT_EQ(tmux->Text().rfind("  ╔", 0), 0u) << tmux->Text();
  // The whole screen is checked, including the corner that has colour 10 in the coloured run, so
  // one coloured cell is enough to fail.
  for (const auto& row : tmux->Cells())
    for (const auto& cell : row) EXPECT_EQ(cell.colour, 7) << cell.glyph;
}

TEST(CheckEndToEnd, ReportsWithoutWritingInTheBoard) {
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 2}, {"EZY/AREA2", 1}});
  ProgramResult sound = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(sound.exit_status, 0);
  // Cuts the output from the last "morvelti: " to its end, so the summary must be the final line.
  // If there is no such text, substr throws and the test fails.
  EXPECT_EQ(sound.output.substr(sound.output.rfind("morvelti: ")), "morvelti: no findings\n");

  // Two faults are planted, one in each area, and the summary below must count exactly 2. The file
  // is written before its permissions are cut, as an ordinary user could not write it afterwards.
  WriteFile(dir / "EZY/AREA1/FL00002.ASC", "old");
  fs::permissions(dir / "EZY/AREA1/FL00002.ASC", fs::perms::owner_read);
  // The part before the dot has 13 characters, a blank among them, where an 8.3 name has room for
  // 8.
  WriteFile(dir / "EZY/AREA2/flt00003 copy.bbs", "");
  const std::string before = Listing(dir.path());
  ProgramResult result = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.error, "");
  EXPECT_NE(result.output.find("EZY\\AREA1\\FL00002.ASC: error: read-only: the run stops here"),
            std::string::npos) << result.output;
  EXPECT_NE(result.output.find("EZY\\AREA2\\: error: the host name \"flt00003 copy.bbs\" has no 8.3 form"),
            std::string::npos) << result.output;
  EXPECT_NE(result.output.find("morvelti: 2 findings\n"), std::string::npos) << result.output;
  EXPECT_EQ(Listing(dir.path()), before);
}

// A run with `arguments` as the user nobody, from a copy of the program in
// `bin` (the build tree may lie where that user cannot reach it); nullopt
// when there is no such user or it may not run the copy.
std::optional<StartOptions> AsNobody(const fs::path& bin, const std::vector<std::string>& arguments) {
  const auto nobody = testing_support::NobodyUser();
  if (!nobody) return std::nullopt;
  // The copy stays in `bin`, so the caller must keep that directory until the started program has
  // ended, and must let other users enter it.
  const auto program = testing_support::ProgramCopyForUser(bin, nobody->first, nobody->second);
  if (!program) return std::nullopt;
  StartOptions options;
  options.uid = nobody->first;
  options.gid = nobody->second;
  options.program = program->string();
  options.arguments = arguments;
  return options;
}

TEST(CheckEndToEnd, TellsWhenThisUserMayNotWriteTheAreaDirectory) {
  // Only root may start a process under another user's id, and root itself would not be stopped by
  // the permissions tested here.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}});
  fs::permissions(dir.path(), fs::perms::all);  // nobody may write the report there
  TempDir bin;
  fs::permissions(bin.path(), fs::perms(0755));
  const std::optional<StartOptions> as_nobody = AsNobody(bin.path(), {"--check"});
  if (!as_nobody) GTEST_SKIP() << "no user nobody who may run a copy of the program in " << bin.path();
  const std::string before = Listing(dir / "EZY");
  std::optional<ProgramEnd> end = StartedProgram(dir.path(), *as_nobody).Finish(std::chrono::minutes(2));
  // Finish may return nothing, so the test has to stop here before the result is used.
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_status, 1);
  EXPECT_NE(end->output.find("EZY\\AREA1\\: error: this user may not create files in this directory"),
            std::string::npos) << end->output;
  EXPECT_EQ(Listing(dir / "EZY"), before);
}

TEST(CheckEndToEnd, ASoundTenAreaBoardPasses) {
  TempDir dir;
  std::vector<std::pair<std::string, int>> areas;
  for (int k = 1; k <= 10; ++k) areas.push_back({"EZY/AREA" + std::to_string(k), 3});
  MakeBoard(dir.path(), "EZY\\", areas);
  ProgramResult result = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output.find(": error: "), std::string::npos) << result.output;
  // A directory like AREA7 earns a note, not a finding, so the status stays 0 and the summary
  // still says there are none.
  EXPECT_NE(result.output.find("EZY\\AREA7: note: found, and left alone"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.substr(result.output.rfind("morvelti: ")), "morvelti: no findings\n");
}

// A cause is told once: what only follows from it is a note that says so.
TEST(CheckEndToEnd, AByteOrderMarkIsOneFindingOnLineOne) {
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}});
  WriteFile(dir / "MORVELTI.CFG", "\xEF\xBB\xBF" + ReadFile(dir / "MORVELTI.CFG"));
  ProgramResult result = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output.rfind("MORVELTI.CFG:1: error: the file begins with a UTF-8 byte "
                                "order mark", 0),
            0u) << result.output;
  // The bytes the run takes into the BasePath show as the glyphs a DOS
  // screen has for them, not as invisible bytes.
  EXPECT_NE(result.output.find("\n∩╗┐EZY\\AREA1: note: not found"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("which follows from the byte order mark at the start of "
                               "MORVELTI.CFG: the run shows \"AREA1 NOT FOUND, ABORTING\""),
            std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(result.output.rfind("morvelti: ")), "morvelti: 1 finding\n");
}

TEST(CheckEndToEnd, LineEndsOfLFAloneAreOneFinding) {
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}});
  WriteFile(dir / "MORVELTI.CFG", std::regex_replace(ReadFile(dir / "MORVELTI.CFG"),
                                                     std::regex("\r\n"), "\n"));
  ProgramResult result = RunProgram(dir.path(), {}, {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output,
            "MORVELTI.CFG:1: error: this line ends in LF alone: the reader needs CR LF line ends "
            "and runs LF-only lines together into one value; convert the file with unix2dos "
            "MORVELTI.CFG\n"
            "MORVELTI.CFG:22: note: the file ends after 1 of the 22 values, which follows from "
            "the line ends of LF alone: a run stops with \"Input past end of file\"\n"
            "morvelti: 1 finding\n");
}

TEST(CheckEndToEnd, AMissingMappedDirectoryShowsItsHostPath) {
  struct Case {
    const char* name;
    std::string drive;  // MORVELTI_DRIVE_C, relative to the board
    std::string host_path;
    bool tilde_hint;
  } cases[] = {
      {"a directory that does not exist", "missing", "/missing/EZY/FILES/AREA1", false},
      {"a tilde no shell expanded", "~/board", "/~/board/EZY/FILES/AREA1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // No area is created, so neither the BasePath nor AREA1 exists under either drive setting.
    MakeBoard(dir.path(), "C:\\EZY\\FILES\\", {});
    ProgramResult result =
        RunProgram(dir.path(), {{"MORVELTI_DRIVE_C", c.drive}}, {"--check"});
    EXPECT_EQ(result.exit_status, 1);
    // The expected path is the board, then the drive directory, then the BasePath without its C:,
    // then the area: "missing" gives <board>/missing/EZY/FILES/AREA1. The board's path is made
    // canonical because the temporary directory may be reached through a symbolic link.
    const std::string line = "C:\\EZY\\FILES\\AREA1: error: not found, and neither is the "
                             "BasePath (host path " +
                             fs::canonical(dir.path()).string() + c.host_path;
    EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
    // Comparing two truth values checks both ways: the hint must appear for the tilde and must
    // stay away for the ordinary missing directory.
    EXPECT_EQ(result.output.find("MORVELTI_DRIVE_C begins with \"~\"") != std::string::npos,
              c.tilde_hint) << result.output;
  }
}

TEST(CheckEndToEnd, AnAreaDirectoryThisUserMayNotListIsAFinding) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}, {"EZY/AREA2", 1}, {"EZY/AREA3", 1}});
  for (const char* writable : {"", "EZY", "EZY/AREA1", "EZY/AREA2"})
    fs::permissions(dir / writable, fs::perms::all);
  // The other areas are opened to everyone above, so this directory is the one obstacle nobody
  // meets.
  fs::permissions(dir / "EZY/AREA3", fs::perms::owner_all);  // 0700, root's
  TempDir bin;
  fs::permissions(bin.path(), fs::perms(0755));
  const std::optional<StartOptions> check = AsNobody(bin.path(), {"--check"});
  if (!check) GTEST_SKIP() << "no user nobody who may run a copy of the program in " << bin.path();
  std::optional<ProgramEnd> checked = StartedProgram(dir.path(), *check).Finish(std::chrono::minutes(2));
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->exit_status, 1);
  EXPECT_NE(checked->output.find("EZY\\AREA3\\: error: cannot search EZY\\AREA3\\: Permission "
                                 "denied: the run takes it to hold no file areas and ends with "
                                 "status 4"),
            std::string::npos) << checked->output;
  // A directory that cannot be read must not also be reported as one without file areas; that
  // would hide the real cause.
  EXPECT_EQ(checked->output.find("no FLT*.BBS file"), std::string::npos) << checked->output;

  // What the run itself meets there, for comparison.
  std::optional<ProgramEnd> run =
      StartedProgram(dir.path(), *AsNobody(bin.path(), {})).Finish(std::chrono::minutes(2));
  ASSERT_TRUE(run);
  // This is the status that the check's message foretold, so the two must change together.
  EXPECT_EQ(run->exit_status, 4);
  EXPECT_EQ(run->error_output, "morvelti: cannot search EZY\\AREA3\\: Permission denied\n");
}

TEST(PreviewEndToEnd, ShowsTheExampleBoardsHeaderAsTheFixtureHolds) {
  // Programs started from here inherit this environment, and the setting would otherwise bear on
  // the colours compared below.
  unsetenv("NO_COLOR");
  const fs::path board = fs::path(MORVELTI_SOURCE_DIR) / "examples/board";
  const std::string fixture =
      ReadFile(fs::path(MORVELTI_SOURCE_DIR) / "tests/fixtures/example_board_preview.txt");
  // An empty fixture would match an empty output and prove nothing.
  ASSERT_FALSE(fixture.empty());
  // This is the example board in the source tree, not a temporary copy, so a preview that wrote
  // files would alter the sources.
  const std::string before = Listing(board);

  ProgramResult coloured = RunProgram(board, {}, {"--preview", "--colour=always"});
  EXPECT_EQ(coloured.exit_status, 0);
  EXPECT_EQ(coloured.output, fixture);
  EXPECT_EQ(coloured.error, "");

  // Into a file, as into a pipe, there are no colour codes unless asked for.
  ProgramResult plain = RunProgram(board, {}, {"--preview"});
  EXPECT_EQ(plain.exit_status, 0);
  // One fixture serves both runs: taking out its colour codes must give the plain output exactly,
  // so the two may differ in nothing else.
  EXPECT_EQ(plain.output, Without(fixture, "\x1b\\[[0-9;]*m"));
  EXPECT_EQ(Listing(board), before);
}

// Standard output is the preview: a configuration a run cannot read puts
// nothing there, and its report and cause go to standard error.
TEST(PreviewEndToEnd, AConfigurationOfTwentyOneValuesPutsNothingIntoThePreview) {
  TempDir dir;
  MakeBoard(dir.path(), "EZY\\", {{"EZY/AREA1", 1}});
  const std::string config = ReadFile(dir / "MORVELTI.CFG");
  WriteFile(dir / "MORVELTI.CFG", config.substr(0, config.size() - 4));  // without "20\r\n"
  ProgramResult result = RunProgram(dir.path(), {}, {"--preview", "--colour"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "");
  const std::regex expected(
      "morvelti: no preview: a run stops with \"Input past end of file in module MORVELTI at "
      "address [0-9A-F]{4}:[0-9A-F]{4}\"\n"
      "morvelti: cannot read MORVELTI.CFG \\([^)]*\\): the file ends on line 21, before "
      "value 22\n");
  EXPECT_TRUE(std::regex_match(result.error, expected)) << result.error;
}

}  // namespace
}  // namespace morvelti
