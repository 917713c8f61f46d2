// Runs that overlap on one board, and a run killed halfway: the built
// program on real directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/board.h"
#include "../support/proc.h"
#include "../support/run_program.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ExpectedHeader;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

using testing_support::ProgramEnd;
using testing_support::StartedProgram;
using testing_support::StartOptions;

// The exit status of a started run, or -1 when it did not exit normally
// (or had not ended after two minutes).
int ExitStatus(StartedProgram& program) {
  std::optional<ProgramEnd> end = program.Finish(std::chrono::minutes(2));
  return end ? end->exit_status : -1;
}

// Polls `ready` until it holds or a generous deadline passes.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::seconds deadline = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ready();
}

// Whether a process has its handler for SIGTERM in place: from then on a
// SIGTERM is a break, not the end of the process.
bool CatchesTerm(pid_t pid) { return testing_support::CatchesSignal(pid, SIGTERM); }

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find("morvelti-new") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Every header file in the area directories, each whole with one of
// `titles`; returns the titles found.
std::set<std::string> TitlesOnBoard(const fs::path& board, const std::string& base_path,
                                    const std::vector<std::string>& titles, int areas) {
  std::set<std::string> found;
  for (int area = 1; area <= areas; ++area) {
    fs::path dir = board / ("AREA" + std::to_string(area));
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("FL0", 0) != 0) continue;
      std::string bytes = ReadFile(entry.path());
      bool whole = false;
      for (const std::string& title : titles) {
        if (bytes == ExpectedHeader(base_path, title)) {
          found.insert(title);
          whole = true;
        }
      }
      EXPECT_TRUE(whole) << entry.path() << " holds " << bytes.size() << " bytes";
    }
    EXPECT_TRUE(Temporaries(dir).empty()) << dir;
  }
  return found;
}

// Runs started together on one board, with one configuration or with two
// that differ in their title: every run ends normally and in full, one
// after the other, so that each header file is whole and all of them come
// from the same run, the last one.
TEST(BoardLock, RunsStartedTogetherEachRunInFullOneAfterTheOther) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  for (int area = 1; area <= 2; ++area)
    for (int i = 1; i <= 100; ++i)
      WriteFile(board / ("AREA" + std::to_string(area)) / ("FLT" + std::to_string(i) + ".BBS"),
                "");
  const std::vector<std::string> titles = {"THE FIRST TITLE", "THE SECOND TITLE"};
  const int kRuns = 3;
  // Each run has a working directory of its own: "same" ones with one
  // configuration, "mixed" ones with the two titles in turn.
  for (int run = 0; run < kRuns; ++run) {
    WriteFile(dir / ("same" + std::to_string(run)) / "MORVELTI.CFG",
              ConfigText(base_path, titles[0]));
    WriteFile(dir / ("mixed" + std::to_string(run)) / "MORVELTI.CFG",
              ConfigText(base_path, titles[static_cast<std::size_t>(run % 2)]));
  }
  for (const std::string kind : {"same", "mixed"}) {
    for (int round = 0; round < 3; ++round) {
      StartOptions gated;
      ASSERT_EQ(pipe(gated.gate), 0);
      std::vector<std::unique_ptr<StartedProgram>> runs;
      for (int run = 0; run < kRuns; ++run)
        runs.push_back(std::make_unique<StartedProgram>(dir / (kind + std::to_string(run)), gated));
      close(gated.gate[0]);
      close(gated.gate[1]);  // all start now
      for (auto& run : runs) {
        std::optional<ProgramEnd> end = run->Finish(std::chrono::minutes(2));
        ASSERT_TRUE(end) << kind << round;
        EXPECT_EQ(end->exit_status, 0) << kind << round;
        EXPECT_EQ(end->output, "");
      }
      EXPECT_EQ(TitlesOnBoard(board, base_path, titles, 2).size(), 1u) << kind << round;
    }
  }
}

// A run that finds the board's lock held waits for it without writing, a
// break (here SIGTERM) ends the wait with status 3, and a waiting run goes
// on in full once the lock is let go.
TEST(BoardLock, ASecondRunWaitsForTheLockAndABreakEndsTheWait) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 3}});
  int lock = open(board.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);  // another run has the board

  StartedProgram broken(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(broken.pid()); }));
  kill(broken.pid(), SIGTERM);
  std::optional<ProgramEnd> broken_end = broken.Finish(std::chrono::minutes(2));
  ASSERT_TRUE(broken_end);
  EXPECT_EQ(broken_end->exit_status, 3);
  EXPECT_EQ(broken_end->output, "*Break*");
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());

  StartedProgram waiting(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(waiting.pid()); }));
  // Whatever the moment, it cannot end or write while the lock is held.
  const char state = testing_support::ProcessState(waiting.pid());
  EXPECT_TRUE(state != 0 && state != 'Z' && state != 'X') << "state " << state;
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());
  close(lock);
  EXPECT_EQ(ExitStatus(waiting), 0);
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)),
            (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC", "FL00003.ASC"}));
}

// A run killed while it writes leaves its temporary files; the next run
// removes them and ends normally with every header file whole.
TEST(BoardLock, ARunAfterAKilledOneRemovesItsTemporaryFiles) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  testing_support::MakeBoard(dir.path(), base_path, {{"board/AREA1", 2000}});
  StartedProgram killed(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return !Temporaries(board / "AREA1").empty(); }));
  kill(killed.pid(), SIGKILL);
  std::optional<ProgramEnd> killed_end = killed.Finish(std::chrono::minutes(2));
  ASSERT_TRUE(killed_end);
  EXPECT_EQ(killed_end->signal, SIGKILL);

  testing_support::ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)).size(),
            100u);
  EXPECT_TRUE(Temporaries(board / "AREA1").empty());
}

}  // namespace
}  // namespace morvelti
