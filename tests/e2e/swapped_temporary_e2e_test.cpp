// A run caught while header files wait for their install, and
// something changed under it: by another user who owns the area directory
// and renames the run's temporary files away, putting FIFOs in their place
// (the run must neither hang on them nor install them), or by a directory
// made where a header file goes (the install fails and says on which file).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/board.h"
#include "../support/report_text.h"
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

// Whether the process holds open a temporary file of the header file
// `name`: one that waits for its install. Its descriptors are looked at,
// not its area directory, which may hold tens of thousands of entries.
bool HoldsTemporaryOf(pid_t pid, const std::string& name) {
  std::error_code error;
  const std::string prefix = "." + name + ".";
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unread;
    const fs::path target = fs::read_symlink(fd.path(), unread);
    if (!unread && IsTemporary(target) && target.filename().string().rfind(prefix, 0) == 0)
      return true;
  }
  return false;
}

// Starts the run in `board` and stops it (SIGSTOP) while the file `name`
// waits in `area` for its install: its temporary file there and no header
// file in its place yet. `prepare` lays the board out anew before each
// try; a try that catches the run too late is made again. Null when twenty
// tries did not catch it.
std::unique_ptr<StartedProgram> CatchWithFileWaiting(const fs::path& board, const fs::path& area,
                                                     const std::string& name,
                                                     const std::function<void()>& prepare) {
  for (int attempt = 1; attempt <= 20; ++attempt) {
    prepare();
    auto program = std::make_unique<StartedProgram>(board);
    while (!HoldsTemporaryOf(program->pid(), name) && !Ended(program->pid()))
      std::this_thread::yield();
    kill(program->pid(), SIGSTOP);
    if (!WaitForStopOrEnd(program->pid())) return nullptr;
    if (!Ended(program->pid()) && HoldsTemporaryOf(program->pid(), name) &&
        !fs::exists(area / name))
      return program;
    kill(program->pid(), SIGCONT);
    if (!program->Finish()) return nullptr;
  }
  return nullptr;
}

// A directory made in FL00198.ASC's place after its file was begun: the
// install that renames the file there fails, at the end of the run or in a
// full batch that goes in while a later pass writes, and standard error
// names that file, not the one under way, beside the same report: the one
// its own pass would have given, line label and all.
TEST(DirectoryInAWaitingFilesPlace, TheFailedInstallNamesThatFile) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> areas;
    std::string report;
  } cases[] = {
      // Pass 1's three files and pass 2's first 97 fill a batch at
      // FL00197.ASC; pass 2's last three new names, FL00198 to FL00200,
      // then wait through its 32,667 later file areas (their names repeat)
      // to the run's end.
      {"installed at the end of the run",
       {{"EZY/AREA1", 3}, {"EZY/AREA2", 32767}},
       "\r\nPath/File access error in line 3200 of module MORVELTI at address SSSS:OOOO\r\n"},
      // Pass 3's 97th name, FL00297.ASC, fills the batch they wait in,
      // before pass 4; the failure is still pass 2's, with its label.
      {"installed with a full batch in pass 3",
       {{"EZY/AREA1", 3}, {"EZY/AREA2", 32767}, {"EZY/AREA3", 100}, {"EZY/AREA4", 3}},
       "\r\nPath/File access error in line 3200 of module MORVELTI at address SSSS:OOOO\r\n"},
  };
  const std::string name = "FL00198.ASC";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path board = dir / "board";
    const fs::path area = board / "EZY" / "AREA2";
    MakeBoard(board, "EZY\\", c.areas);
    std::unique_ptr<StartedProgram> program = CatchWithFileWaiting(board, area, name, [&] {
      fs::remove_all(area);
      MakeBoard(board, "EZY\\", {c.areas[1]});
    });
    ASSERT_TRUE(program) << "the run never stopped with the file waiting";
    fs::create_directory(area / name);
    kill(program->pid(), SIGCONT);
    auto end = program->Finish(std::chrono::seconds(60));
    ASSERT_TRUE(end) << "the run did not end";
    EXPECT_EQ(end->exit_status, 1);
    EXPECT_EQ(testing_support::WithoutAddress(end->output), c.report);
    EXPECT_EQ(end->error_output, "morvelti: cannot install EZY\\AREA2\\" + name + " (" +
                                     (fs::canonical(area) / name).string() +
                                     "): Is a directory\n");
    EXPECT_TRUE(fs::is_directory(area / name));
    EXPECT_EQ(CountTemporaries(area), 0);
  }
}

TEST(SwappedTemporaryFile, TheRunEndsByItselfAndInstallsNoFifo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
  const auto nobody = testing_support::NobodyUser();
  if (!nobody) GTEST_SKIP() << "no user nobody";

  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path board = dir / "board";
  // AREA2's reading of 32,767 FLT files and its first 97 names keep pass
  // 1's files waiting for their install long enough for the run to be
  // caught with them.
  MakeBoard(board, "EZY\\", {{"EZY/AREA2", 32767}});
  fs::permissions(board, fs::perms(0755));
  const fs::path area = board / "EZY" / "AREA1";
  const std::string as_nobody = "setpriv --reuid=" + std::to_string(nobody->first) +
                                " --regid=" + std::to_string(nobody->second) + " --clear-groups ";

  std::unique_ptr<StartedProgram> program = CatchWithFileWaiting(board, area, "FL00001.ASC", [&] {
    fs::remove_all(area);
    MakeBoard(board, "EZY\\", {{"EZY/AREA1", 3}});
    ASSERT_EQ(chown(area.c_str(), nobody->first, nobody->second), 0);
  });
  ASSERT_TRUE(program) << "the run never stopped with a file waiting";

  // As the directory's owner: every temporary file is renamed away and a
  // FIFO made under its name.
  const std::string swap = as_nobody + "sh -c 'cd " + area.string() +
                           " && for f in .*.morvelti-new; do mv \"$f\" \"stolen$f\" && "
                           "mkfifo \"$f\"; done'";
  ASSERT_EQ(std::system(swap.c_str()), 0);
  kill(program->pid(), SIGCONT);

  auto end = program->Finish(std::chrono::seconds(10));
  if (!end) {
    kill(program->pid(), SIGTERM);
    end = program->Finish(std::chrono::seconds(5));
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
}

}  // namespace
}  // namespace morvelti
