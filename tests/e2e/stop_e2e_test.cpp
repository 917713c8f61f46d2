// How a run stops: failure reports with their lines, what stays on disk,
// the key prompt, and break and pause from the keyboard of a real terminal.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <regex>
#include <thread>

#include "../support/report_text.h"
#include "../support/run_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

namespace morvelti {
namespace {

using testing_support::WithoutAddress;

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::TmuxSession;
using testing_support::WriteFile;

std::string Report(const std::string& message, int line) {
  return "\r\n" + message + " in line " + std::to_string(line) +
         " of module MORVELTI at address SSSS:OOOO\r\n";
}

// A board under `root`: MORVELTI.CFG and EZY\AREAk with the given numbers
// of FLT files.
void MakeBoard(const fs::path& root, std::initializer_list<int> file_areas) {
  WriteFile(root / "MORVELTI.CFG", ConfigText("EZY\\"));
  int area = 0;
  for (int count : file_areas) {
    fs::path dir = root / "EZY" / ("AREA" + std::to_string(++area));
    fs::create_directories(dir);
    for (int i = 1; i <= count; ++i) WriteFile(dir / ("FLT" + std::to_string(i) + ".BBS"), "");
  }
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

std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename().string().front() == '.') names.push_back(entry.path().string());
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
  }
};

TEST_F(KeyboardStop, KeysTypedBeforeThePromptDoNotEndItsWait) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {20000, 1});
  fs::create_directory(board / "EZY" / "AREA2" / "FL00101.ASC");  // stops pass 2
  TmuxSession tmux(board, MORVELTI_BINARY);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EZY\\AREA1\\")) << tmux.Text();
  tmux.SendKeys("-l '~@'");  // typed during the run: unseen, then discarded
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system", std::chrono::seconds(60)))
      << tmux.Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(tmux.Text().find("EXIT="), std::string::npos) << tmux.Text();
  tmux.SendKeys("-l '%'");
  ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Text();

  // The report is written at the cursor the panel left, over the frame's
  // last row, whose rest stays; one empty line lies between it and the
  // prompt, and no key is shown.
  std::string text = tmux.Text();
  std::regex expected(
      "\nPath/File access error in line 3000 of module MORVELTI at address "
      "[0-9A-F]{4}:[0-9A-F]{4}(═)*╝\n\nHit any key to return to system\nEXIT=1\n");
  EXPECT_TRUE(std::regex_search(text, expected)) << text;
  for (char key : std::string("~@%")) EXPECT_EQ(text.find(key), std::string::npos) << text;
}

TEST_F(KeyboardStop, CtrlCDuringPassThreeBreaksBetweenTwoFiles) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {2, 2, 20000});
  TmuxSession tmux(board, MORVELTI_BINARY);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("EZY\\AREA3\\")) << tmux.Text();
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system")) << tmux.Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the pause
  tmux.SendKeys("x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();

  // "*Break*" stands at the cursor the panel left (column 1 of row 11), the
  // prompt begins the next row, and the shell goes on below both.
  std::string text = tmux.Text();
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    rows.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? end : end + 1;
  }
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[10].rfind("*Break*  ", 0), 0u) << text;
  EXPECT_EQ(rows[11].rfind("Hit any key to return to system", 0), 0u) << text;
  EXPECT_EQ(rows[12], "EXIT=3") << text;
  for (const auto& entry : fs::recursive_directory_iterator(board / "EZY")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("FL0", 0) == 0) {
      EXPECT_EQ(ReadFile(entry.path()), GoodHeader()) << name;
    }
  }
  EXPECT_TRUE(Leftovers(board).empty());
  EXPECT_TRUE(fs::exists(board / "EZY" / "AREA3" / "FL00201.ASC"));
}

TEST_F(KeyboardStop, BreakWithoutAPersonAtTheKeyboardEndsItsRow) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {20000});
  // Standard input is not the terminal: no key prompt, the run ends at once.
  TmuxSession tmux(board, std::string(MORVELTI_BINARY) + " </dev/null");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("WORKING ON FILE AREA:")) << tmux.Text();
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();
  std::string text = tmux.Text();
  // "*Break*" stands wherever the break found the cursor, in the panel too;
  // what follows it starts the next row.
  EXPECT_TRUE(std::regex_search(text, std::regex("\\*Break\\*[^\n]*\nEXIT=3"))) << text;
  EXPECT_EQ(text.find("Hit any key"), std::string::npos) << text;
}

TEST_F(KeyboardStop, CtrlSPausesTheRunAndAnotherKeyResumesIt) {
  TempDir dir;
  fs::path board = dir / "board";
  MakeBoard(board, {15000});
  TmuxSession tmux(board, MORVELTI_BINARY);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("WORKING ON FILE AREA:")) << tmux.Text();
  tmux.SendKeys("C-s");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string paused = tmux.Text();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(tmux.Text(), paused) << "the run went on while paused";
  EXPECT_EQ(paused.find("EXIT="), std::string::npos) << paused;
  tmux.SendKeys("q");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0", std::chrono::seconds(60))) << tmux.Text();
  EXPECT_EQ(tmux.Text().find('q'), std::string::npos) << "the resuming key was passed on";
}

}  // namespace
}  // namespace morvelti
