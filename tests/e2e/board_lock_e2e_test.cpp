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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/board.h"
#include "../support/proc.h"
#include "../support/run_program.h"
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

// A run of the program in `dir`, started and not waited for, with standard
// output to `dir`/out.txt. With a `gate` pipe, it starts once the test
// closes the pipe's write end, so that several runs start together.
pid_t StartProgram(const fs::path& dir, const int* gate = nullptr) {
  pid_t child = fork();
  if (child == 0) {
    setsid();
    if (gate != nullptr) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      close(gate[0]);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out_fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    execl(MORVELTI_BINARY, "morvelti", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// The exit status of a run, or -1 when it did not exit normally.
int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
      int gate[2];
      ASSERT_EQ(pipe(gate), 0);
      std::vector<pid_t> runs;
      for (int run = 0; run < kRuns; ++run)
        runs.push_back(StartProgram(dir / (kind + std::to_string(run)), gate));
      close(gate[0]);
      close(gate[1]);  // all start now
      for (int run = 0; run < kRuns; ++run) {
        EXPECT_EQ(WaitForExit(runs[static_cast<std::size_t>(run)]), 0) << kind << round;
        EXPECT_EQ(ReadFile(dir / (kind + std::to_string(run)) / "out.txt"), "");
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

  pid_t broken = StartProgram(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(broken); }));
  kill(broken, SIGTERM);
  EXPECT_EQ(WaitForExit(broken), 3);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "*Break*");
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());

  pid_t waiting = StartProgram(dir.path());
  ASSERT_TRUE(WaitUntil([&] { return CatchesTerm(waiting); }));
  // Whatever the moment, it cannot end or write while the lock is held.
  EXPECT_EQ(waitpid(waiting, nullptr, WNOHANG), 0);
  EXPECT_TRUE(testing_support::HeaderFiles(board / "AREA1", "").empty());
  close(lock);
  EXPECT_EQ(WaitForExit(waiting), 0);
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)),
            (std::vector<std::string>{"FL00001.ASC", "FL00002.ASC", "FL00003.ASC"}));
}

// A run killed while it writes leaves its temporary files; the next run
// removes them and ends normally with every header file whole.
TEST(BoardLock, ARunAfterAKilledOneRemovesItsTemporaryFiles) {
  TempDir dir;
  const fs::path board = dir / "board";
  const std::string base_path = board.string() + "/";
  // AREA2's many file areas keep pass 1's files waiting for their install
  // while the run goes on; a try that does not catch it with them there is
  // made again.
  testing_support::MakeBoard(dir.path(), base_path,
                             {{"board/AREA1", 2000}, {"board/AREA2", 32767}});
  for (int attempt = 1;; ++attempt) {
    ASSERT_LE(attempt, 20) << "the run was never killed with its temporary files there";
    pid_t killed = StartProgram(dir.path());
    bool seen = false;
    int status = 0;
    while (!(seen = !Temporaries(board / "AREA1").empty()) &&
           waitpid(killed, &status, WNOHANG) != killed) {
    }
    if (!seen) continue;  // it ended first
    kill(killed, SIGKILL);
    WaitForExit(killed);
    if (!Temporaries(board / "AREA1").empty()) break;  // killed before its install
  }

  testing_support::ProgramResult result = RunProgram(dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(testing_support::HeaderFiles(board / "AREA1", ExpectedHeader(base_path)).size(),
            100u);
  EXPECT_TRUE(Temporaries(board / "AREA1").empty());
}

}  // namespace
}  // namespace morvelti
