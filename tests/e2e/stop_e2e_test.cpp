// How a run stops: failure reports with their lines, what stays on disk,
// the key prompt, and break and pause from the keyboard of a real terminal.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "../support/boards.h"
#include "../support/report_text.h"
#include "../support/run_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"
#include "console/console.h"
#include "console/title_banner.h"

namespace morvelti {
namespace {

using testing_support::WithoutAddress;

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::MakeBoard;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::WriteFile;

std::string Report(const std::string& message, int line) {
  return "\r\n" + message + " in line " + std::to_string(line) +
         " of module MORVELTI at address SSSS:OOOO\r\n";
}

// The bytes every header file of a run with ConfigText("EZY\\") holds:
// taken from a complete run on a board of its own.
std::string GoodHeader() {
  static const std::string bytes = [] {
    TempDir dir;
    MakeBoard(dir / "board", {1});
    RunProgram(dir / "board");
    return ReadFile(dir / "board" / "EZY" / "AREA1" / "FL00001.ASC");
  }();
  return bytes;
}

// Hidden files left in the board, but for the lock files, which stay.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.' && name != ".morvelti-lock") names.push_back(entry.path().string());
  }
  return names;
}

TEST(StopEndToEnd, ReadOnlyThirdHeaderFileInPassOne) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {5});
  fs::path third = board / "EZY" / "AREA1" / "FL00003.ASC";
  WriteFile(third, "old header");
  fs::permissions(third, fs::perms(0444));
  auto result = RunProgram(board);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(WithoutAddress(result.output), Report("Path/File access error", 1000));
  EXPECT_EQ(ReadFile(board / "EZY" / "AREA1" / "FL00001.ASC"), GoodHeader());
  EXPECT_EQ(ReadFile(board / "EZY" / "AREA1" / "FL00002.ASC"), GoodHeader());
  EXPECT_EQ(ReadFile(third), "old header");
  EXPECT_FALSE(fs::exists(board / "EZY" / "AREA1" / "FL00004.ASC"));
}

// The report names no file; standard error does, with its host path and
// the reason, for every stop that has a file.
TEST(StopEndToEnd, AStopNamesItsFileOnStandardError) {
  struct Case {
    const char* name;
    std::string base_path;
    std::function<void(const fs::path& board)> spoil;
    std::string report;
    std::string error;  // with BOARD for the board's host directory
  } cases[] = {
      {"a read-only header file", "EZY\\",
       [](const fs::path& board) {
         WriteFile(board / "EZY/AREA1/FL00002.ASC", "old");
         fs::permissions(board / "EZY/AREA1/FL00002.ASC", fs::perms(0444));
       },
       Report("Path/File access error", 1000),
       "morvelti: cannot replace EZY\\AREA1\\FL00002.ASC (BOARD/EZY/AREA1/FL00002.ASC): the "
       "file is read-only\n"},
      {"a directory in a header file's place, on a mapped drive", "C:\\EZY\\",
       [](const fs::path& board) { fs::create_directory(board / "EZY/AREA1/FL00001.ASC"); },
       Report("Path/File access error", 1000),
       "morvelti: cannot replace C:\\EZY\\AREA1\\FL00001.ASC (BOARD/EZY/AREA1/FL00001.ASC): a "
       "directory stands in its place\n"},
      {"no configuration", "EZY\\",
       [](const fs::path& board) { fs::remove(board / "MORVELTI.CFG"); },
       "\r\nFile not found in module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot open MORVELTI.CFG (BOARD/MORVELTI.CFG): No such file or directory\n"},
      {"a configuration of 21 lines", "EZY\\",
       [](const fs::path& board) {
         const std::string text = ConfigText("EZY\\");
         WriteFile(board / "MORVELTI.CFG", text.substr(0, text.size() - 4));
       },
       "\r\nInput past end of file in module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot read MORVELTI.CFG (BOARD/MORVELTI.CFG): the file ends on line 21, "
       "before value 22\n"},
      {"a configuration whose lines end in LF alone", "EZY\\",
       [](const fs::path& board) {
         std::string text = ConfigText("EZY\\");
         for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
         WriteFile(board / "MORVELTI.CFG", text);
       },
       "\r\nInput past end of file in module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot read MORVELTI.CFG (BOARD/MORVELTI.CFG): the file ends on line 22, "
       "before value 2, as its lines end in LF alone, which the reader runs together: it needs "
       "CR LF (morvelti --check says more)\n"},
      {"a SystemTitle of 32768 bytes", "EZY\\",
       [](const fs::path& board) {
         WriteFile(board / "MORVELTI.CFG", ConfigText("EZY\\", std::string(32768, 'T')));
       },
       "\r\nIllegal function call in module MORVELTI at address SSSS:OOOO\r\n",
       "morvelti: cannot read MORVELTI.CFG (BOARD/MORVELTI.CFG): value 2, from line 2, holds "
       "more than 32767 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path board = dir / "board";
    MakeBoard(board, {3});
    WriteFile(board / "MORVELTI.CFG", ConfigText(c.base_path));
    c.spoil(board);
    auto result = RunProgram(board, {{"MORVELTI_DRIVE_C", fs::canonical(board).string()}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(WithoutAddress(result.output), c.report);
    std::string error = c.error;
    error.replace(error.find("BOARD"), 5, fs::canonical(board).string());
    EXPECT_EQ(result.error, error);
  }
}

TEST(StopEndToEnd, DirectoryInTheWayOfAHeaderFileInPassTwo) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {1, 3});
  fs::create_directory(board / "EZY" / "AREA2" / "FL00102.ASC");
  auto result = RunProgram(board);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(WithoutAddress(result.output), Report("Path/File access error", 3000));
  EXPECT_EQ(ReadFile(board / "EZY" / "AREA2" / "FL00101.ASC"), GoodHeader());
  EXPECT_TRUE(fs::is_directory(board / "EZY" / "AREA2" / "FL00102.ASC"));
  EXPECT_TRUE(Leftovers(board).empty());
}

// A text may hold 32767 bytes: the probe paths, the pattern of a pass and
// the path of a header file stop the run when they would grow beyond that,
// with the label of their step. Paths that long name nothing on the disk,
// so every probe finds neither a directory nor a missing name and the scan
// goes on to AREA10.
TEST(StopEndToEnd, TextsBeyond32767BytesAreIllegalFunctionCalls) {
  struct Case {
    std::size_t base_path_length;
    const char* what;
    std::string report;
  } cases[] = {
      {32767, "probe of AREA1, 32772 bytes",
       "\r\nIllegal function call in module MORVELTI at address SSSS:OOOO\r\n"},
      {32762, "probe of AREA10, 32768 bytes", Report("Illegal function call", 157)},
      {32760, "pattern of pass 1, 32774 bytes", Report("Illegal function call", 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::path board = dir / "board";
    WriteFile(board / "EZY" / "FLT1.BBS", "");
    std::string base_path = "EZY\\";
    base_path.resize(c.base_path_length, 'y');
    WriteFile(board / "MORVELTI.CFG", ConfigText(base_path));
    auto result = RunProgram(board);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(WithoutAddress(result.output), c.report);
    for (const auto& entry : fs::recursive_directory_iterator(board))
      EXPECT_NE(entry.path().extension(), ".ASC") << entry.path();
  }
}

// A header file path holds at most 129 bytes once completed with drive and
// current directory: the board's directory as the host gives it, or on a
// drive of MORVELTI_DRIVE_X whose directory is the board, "X:\".
TEST(StopEndToEnd, TheHeaderPathLimitCountsTheCompletedPath) {
  TempDir dir;
  const fs::path board = dir / "board";
  fs::create_directories(board);
  const std::size_t current = fs::canonical(board).string().size();
  if (current + 1 + 20 > 129) GTEST_SKIP() << "the temporary directory is too deep";
  struct Case {
    const char* what;
    bool on_drive;
    std::size_t relative;  // bytes of the header file path as written
    bool written;
  } cases[] = {
      {"host directory, 129 completed", false, 129 - current - 1, true},
      {"host directory, 130 completed", false, 130 - current - 1, false},
      {"drive X, 129 completed", true, 126, true},
      {"drive X, 130 completed", true, 127, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(board);
    // BasePath "D\D\...\X" or "...\XX", then "AREA1\FL00001.ASC".
    const std::size_t rest = c.relative - 17;
    const std::size_t last = rest % 2 == 1 ? 1 : 2;
    std::string base_path;
    fs::path area = board;
    for (std::size_t i = 0; i < (rest - last) / 2; ++i) {
      base_path += "D\\";
      area /= "D";
    }
    base_path += std::string(last, 'X');
    area /= std::string(last, 'X') + "AREA1";
    ASSERT_EQ(base_path.size() + 17, c.relative);
    fs::create_directories(area);
    WriteFile(area / "FLT1.BBS", "");
    WriteFile(board / "MORVELTI.CFG", ConfigText(base_path));
    std::map<std::string, std::string> environment;
    if (c.on_drive) environment["MORVELTI_DRIVE_X"] = board.string();
    auto result = RunProgram(board, environment);
    if (c.written) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(ReadFile(area / "FL00001.ASC"), GoodHeader());
    } else {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(WithoutAddress(result.output), Report("Bad file name", 1000));
      EXPECT_FALSE(fs::exists(area / "FL00001.ASC"));
    }
  }
}

// A small file system of its own, so the disk really fills up.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    fs::create_directories(where);
    mounted_ = geteuid() == 0 &&
               mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k,nr_inodes=512") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

TEST(StopEndToEnd, DiskFillsWhilePassTwoWrites) {
  TempDir dir;
  fs::path board = dir / "board";
  SmallDisk disk(board);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  MakeBoard(board, {3, 3});
  fs::path second = board / "EZY" / "AREA2" / "FL00102.ASC";
  WriteFile(second, "old header");
  // 16 pages of 4 KiB: the configuration and the old header take one each;
  // leave room for pass 1's three files and one more.
  WriteFile(board / "FILLER", std::string(10 * 4096, 'f'));
  auto result = RunProgram(board);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(WithoutAddress(result.output), Report("Disk full", 3200));
  EXPECT_TRUE(std::regex_match(
      result.error, std::regex("morvelti: cannot write EZY\\\\AREA2\\\\FL00102\\.ASC \\(/.*/EZY/"
                               "AREA2/FL00102\\.ASC\\): (No space left on device|the disk is "
                               "full)\n")))
      << result.error;
  for (const char* name : {"AREA1/FL00001.ASC", "AREA1/FL00002.ASC", "AREA1/FL00003.ASC",
                           "AREA2/FL00101.ASC"})
    EXPECT_EQ(ReadFile(board / "EZY" / name), GoodHeader()) << name;
  EXPECT_EQ(ReadFile(second), "old header");
  EXPECT_TRUE(Leftovers(board).empty());
}

class KeyboardStop : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!testing_support::CanWatchPrograms())
      GTEST_SKIP() << "no /proc/PID/syscall to see a program wait for a key";
  }
};

using Position = std::pair<int, int>;  // row, column, from 1

// Where the screen model's cursor can stand between two steps of pass 3,
// which is where a break writes "*Break*": before each console step of the
// progress panel and after the last.
std::set<Position> CursorsBetweenPanelSteps() {
  console::Console console;
  console::DrawTitleBanner(console);
  std::set<Position> cursors;
  console.SetBeforeStep([&] {
    cursors.insert({console.Screen().cursor_row, console.Screen().cursor_column});
  });
  for (short index : {short{1}, short{2}, short{10}, short{100}}) {
    console::ShowProgress(console, 3, "EZY\\AREA3\\", 20000, index, "THE TEST BOARD");
  }
  cursors.insert({console.Screen().cursor_row, console.Screen().cursor_column});
  return cursors;
}

std::string RowText(const std::vector<testing_support::PaneCell>& row, std::size_t from = 0) {
  std::string text;
  for (std::size_t i = from; i < row.size(); ++i) text += row[i].glyph;
  return text;
}

// The row and column of the one "*Break*" in the pane; {0, 0} when it
// shows none or more than one.
Position BreakPosition(const std::vector<std::vector<testing_support::PaneCell>>& cells) {
  Position found{0, 0};
  int seen = 0;
  for (std::size_t row = 0; row < cells.size(); ++row) {
    std::string text = RowText(cells[row]);
    for (std::size_t at = text.find("*Break*"); at != std::string::npos;
         at = text.find("*Break*", at + 1)) {
      // Columns count cells, and a glyph before it may take several bytes.
      std::size_t column = 0;
      for (std::size_t bytes = 0; bytes < at; bytes += cells[row][column++].glyph.size()) {
      }
      found = {static_cast<int>(row) + 1, static_cast<int>(column) + 1};
      ++seen;
    }
  }
  return seen == 1 ? found : Position{0, 0};
}

// Every header file under `board` holds the whole header.
void ExpectWholeHeaderFiles(const fs::path& board) {
  for (const auto& entry : fs::recursive_directory_iterator(board / "EZY")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("FL0", 0) == 0) {
      EXPECT_EQ(ReadFile(entry.path()), GoodHeader()) << name;
    }
  }
  EXPECT_TRUE(Leftovers(board).empty());
}

TEST_F(KeyboardStop, KeysTypedBeforeThePromptDoNotEndItsWait) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {20000, 1});
  fs::create_directory(board / "EZY" / "AREA2" / "FL00101.ASC");  // stops pass 2
  TmuxSession tmux(board, testing_support::SlowedCommand(MORVELTI_BINARY));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EZY\\AREA1\\")) << tmux.Text();
  // Typed during the run: held still while the keys arrive, so they are
  // surely typed before the prompt; unseen, then discarded.
  ASSERT_TRUE(tmux.StopProgram());
  ASSERT_EQ(tmux.Text().find("Hit any key"), std::string::npos) << tmux.Text();
  tmux.SendKeys("-l '~@'");
  ASSERT_TRUE(tmux.WaitForTypedBytes(2));
  ASSERT_TRUE(tmux.ContinueProgram());
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system", std::chrono::seconds(120)))
      << tmux.Text();
  // A key left over would end the wait at once and the program with it.
  ASSERT_TRUE(tmux.WaitUntilWaitingForKey()) << tmux.Text();
  EXPECT_EQ(tmux.Text().find("EXIT="), std::string::npos) << tmux.Text();
  tmux.SendKeys("-l '%'");
  ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Text();

  // The report is written at the cursor the panel left, over the frame's
  // last row, whose rest stays; one empty line lies between it and the
  // prompt, and no key is shown. The line that names the file comes once
  // the terminal is given back, below the prompt.
  std::string text = tmux.Text();
  std::regex expected(
      "\nPath/File access error in line 3000 of module MORVELTI at address "
      "[0-9A-F]{4}:[0-9A-F]{4}(═)*╝\n\nHit any key to return to system\n"
      "morvelti: cannot replace EZY\\\\AREA2\\\\FL00101\\.ASC \\([^]*\\): a directory "
      "stands in its place\nEXIT=1\n");
  EXPECT_TRUE(std::regex_search(text, expected)) << text;
  for (char key : std::string("~@%")) EXPECT_EQ(text.find(key), std::string::npos) << text;
}

TEST_F(KeyboardStop, CtrlCDuringPassThreeBreaksBetweenTwoSteps) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {2, 2, 20000});
  TmuxSession tmux(board, testing_support::SlowedCommand(MORVELTI_BINARY));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EZY\\AREA3\\")) << tmux.Text();
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system")) << tmux.Text();
  ASSERT_TRUE(tmux.WaitUntilWaitingForKey()) << "past the discard: " << tmux.Text();
  tmux.SendKeys("x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();

  // The break came between two steps, wherever the panel was: "*Break*"
  // stands at the cursor of that moment, the prompt begins the next row,
  // and the shell goes on below both.
  auto cells = tmux.Cells();
  std::string text = tmux.Text();
  Position at = BreakPosition(cells);
  ASSERT_EQ(CursorsBetweenPanelSteps().count(at), 1u)
      << "row " << at.first << ", column " << at.second << "\n" << text;
  ASSERT_GT(cells.size(), static_cast<std::size_t>(at.first + 1)) << text;
  EXPECT_EQ(RowText(cells[at.first]).rfind("Hit any key to return to system", 0), 0u) << text;
  EXPECT_EQ(RowText(cells[at.first + 1]).rfind("EXIT=3", 0), 0u) << text;
  ExpectWholeHeaderFiles(board);
  EXPECT_TRUE(fs::exists(board / "EZY" / "AREA3" / "FL00201.ASC"));
}

TEST_F(KeyboardStop, BreakWithoutAPersonAtTheKeyboardEndsItsRow) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {2, 2, 20000});
  // Standard input is not the terminal: no key prompt, the run ends at once.
  TmuxSession tmux(board, testing_support::SlowedCommand(MORVELTI_BINARY) + " </dev/null");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EZY\\AREA3\\")) << tmux.Text();
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();
  auto cells = tmux.Cells();
  std::string text = tmux.Text();
  Position at = BreakPosition(cells);
  ASSERT_EQ(CursorsBetweenPanelSteps().count(at), 1u)
      << "row " << at.first << ", column " << at.second << "\n" << text;
  ASSERT_GT(cells.size(), static_cast<std::size_t>(at.first)) << text;
  EXPECT_EQ(RowText(cells[at.first]).rfind("EXIT=3", 0), 0u) << text;
  EXPECT_EQ(text.find("Hit any key"), std::string::npos) << text;
  ExpectWholeHeaderFiles(board);
}

// Ctrl+S pauses the run: the program then waits for a key, and nothing of
// the run goes on until one comes.
TEST_F(KeyboardStop, OnlyAKeyTypedDuringThePauseResumesTheRun) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {15000});
  TmuxSession tmux(board, testing_support::SlowedCommand(MORVELTI_BINARY));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("WORKING ON FILE AREA:")) << tmux.Text();
  // A key typed before the pause key, still unread by the run, does not
  // end the pause.
  tmux.SendKeys("x");
  tmux.SendKeys("C-s");
  ASSERT_TRUE(tmux.WaitUntilWaitingForKey()) << "not paused: " << tmux.Text();
  ASSERT_TRUE(tmux.ShowsAllOutput());
  const std::string paused = tmux.Text();
  EXPECT_EQ(paused.find("EXIT="), std::string::npos) << paused;

  // The pause key again is no key that resumes: the run reads it and stays
  // paused, its screen as it was.
  const pid_t pid = tmux.ProgramPid();
  const unsigned long reads = TmuxSession::ReadCalls(pid);
  tmux.SendKeys("C-s");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TmuxSession::ReadCalls(pid) == reads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(TmuxSession::ReadCalls(pid), reads) << "the second Ctrl+S was not read";
  ASSERT_TRUE(tmux.WaitUntilWaitingForKey()) << "the second Ctrl+S resumed: " << tmux.Text();
  ASSERT_TRUE(tmux.ShowsAllOutput());
  EXPECT_EQ(tmux.Text(), paused);

  tmux.SendKeys("q");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0", std::chrono::seconds(120))) << tmux.Text();
  EXPECT_EQ(tmux.Text().find('q'), std::string::npos) << "the resuming key was passed on";
  ExpectWholeHeaderFiles(board);
}

}  // namespace
}  // namespace morvelti
