// A run by root on a board whose area directory belongs to another user:
// that user may rename the run's temporary files away and put FIFOs in
// their place. The run must neither hang on them nor install them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../support/board.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeBoard;
using testing_support::StartedProgram;
using testing_support::TempDir;

bool IsTemporary(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.size() > 14 && name[0] == '.' &&
         name.compare(name.size() - 13, 13, ".morvelti-new") == 0;
}

int CountTemporaries(const fs::path& dir) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error))
    if (IsTemporary(entry.path())) ++count;
  return count;
}

bool Ended(pid_t pid) {
  const char state = testing_support::ProcessState(pid);
  return state == 'Z' || state == 0;
}

// Waits until the process is stopped ('T') or has ended; false if neither
// comes within ten seconds.
bool WaitForStopOrEnd(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (testing_support::ProcessState(pid) != 'T' && !Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(SwappedTemporaryFile, TheRunEndsByItselfAndInstallsNoFifo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  const auto nobody = testing_support::NobodyUser();
  if (!nobody) GTEST_SKIP() << "no user nobody";

  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path board = dir / "board";
  // AREA2's many file areas keep pass 1's files waiting for their install
  // long enough for the run to be caught with them.
  MakeBoard(board, "EZY\\", {{"EZY/AREA2", 32767}});
  fs::permissions(board, fs::perms(0755));
  const fs::path area = board / "EZY" / "AREA1";
  const std::string as_nobody = "setpriv --reuid=" + std::to_string(nobody->first) +
                                " --regid=" + std::to_string(nobody->second) + " --clear-groups ";

  // The run is stopped once its first temporary file is there; a try that
  // catches it too late, with a header file already in place, is made again.
  for (int attempt = 1;; ++attempt) {
    ASSERT_LE(attempt, 20) << "the run never stopped with a file waiting";
    fs::remove_all(area);
    MakeBoard(board, "EZY\\", {{"EZY/AREA1", 3}});
    ASSERT_EQ(chown(area.c_str(), nobody->first, nobody->second), 0);

    StartedProgram program(board);
    while (CountTemporaries(area) == 0 && !Ended(program.pid())) std::this_thread::yield();
    kill(program.pid(), SIGSTOP);
    ASSERT_TRUE(WaitForStopOrEnd(program.pid()));
    if (Ended(program.pid()) || CountTemporaries(area) == 0 ||
        fs::exists(area / "FL00001.ASC")) {
      kill(program.pid(), SIGCONT);
      ASSERT_TRUE(program.Finish());
      continue;
    }

    // As the directory's owner: every temporary file is renamed away and a
    // FIFO made under its name.
    const std::string swap = as_nobody + "sh -c 'cd " + area.string() +
                             " && for f in .*.morvelti-new; do mv \"$f\" \"stolen$f\" && "
                             "mkfifo \"$f\"; done'";
    ASSERT_EQ(std::system(swap.c_str()), 0);
    kill(program.pid(), SIGCONT);

    auto end = program.Finish(std::chrono::seconds(10));
    if (!end) {
      kill(program.pid(), SIGTERM);
      end = program.Finish(std::chrono::seconds(5));
      ASSERT_TRUE(end) << "the run did not end even after SIGTERM";
      FAIL() << "the run did not end by itself";
    }
    EXPECT_EQ(end->exit_status, 1);
    EXPECT_NE(end->output.find("Path/File access error"), std::string::npos) << end->output;
    EXPECT_NE(end->error_output.find("morvelti: cannot install EZY\\AREA1\\FL0000"),
              std::string::npos)
        << end->error_output;
    EXPECT_NE(end->error_output.find(".morvelti-new: replaced by another file\n"),
              std::string::npos)
        << end->error_output;
    // No FIFO took a header file's name; the FIFOs are where the other user
    // made them.
    for (const auto& entry : fs::directory_iterator(area)) {
      if (IsTemporary(entry.path())) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(entry.path()))) << entry.path();
      } else {
        EXPECT_FALSE(fs::is_fifo(fs::symlink_status(entry.path()))) << entry.path();
      }
    }
    break;
  }
}

}  // namespace
}  // namespace morvelti
