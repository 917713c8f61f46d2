// A run on a real terminal that is asked to stop, loses its terminal, or is
// suspended and resumed by the shell: tmux runs the built program, /proc
// tells when it waits for a key.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

#include "../support/board.h"
#include "../support/start_program.h"
#include "../support/temp_dir.h"
#include "../support/tmux.h"

namespace morvelti {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::MakeBoard;
using testing_support::TempDir;
using testing_support::TmuxSession;

class TerminalSignals : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!testing_support::CanWatchPrograms())
      GTEST_SKIP() << "cannot see what a program waits for (/proc/PID/syscall and io)";
    MakeBoard(dir_ / "board", "EZY\\", {{"EZY/AREA1", 15000}});
  }

  // The process the pane's shell (or the shell `depth` levels below it)
  // started.
  static pid_t ProgramOf(const TmuxSession& tmux, int depth = 1) {
    pid_t pid = static_cast<pid_t>(std::atol(tmux.Tmux("display-message -p '#{pane_pid}'").c_str()));
    for (int level = 0; level < depth && pid > 0; ++level) pid = testing_support::ChildOf(pid);
    return pid;
  }

  // Starts the program in `tmux`, pauses it with Ctrl+S and waits until it
  // waits for the key that would resume it.
  static pid_t StartPaused(const TmuxSession& tmux) {
    EXPECT_TRUE(tmux.started());
    EXPECT_TRUE(tmux.WaitFor("WORKING ON FILE AREA:")) << tmux.Text();
    const pid_t pid = ProgramOf(tmux);
    tmux.SendKeys("C-s");
    EXPECT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << tmux.Text();
    return pid;
  }

  TempDir dir_;
};

TEST_F(TerminalSignals, StopSignalWhilePausedBreaksOffTheRun) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    TmuxSession tmux(dir_ / "board", testing_support::SlowedCommand(MORVELTI_BINARY));
    const pid_t pid = StartPaused(tmux);
    ASSERT_GT(pid, 0);
    kill(pid, signal_number);
    // Broken off at once: the key prompt is shown but does not wait.
    ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();
    const std::string text = tmux.Text();
    EXPECT_NE(text.find("*Break*"), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\nHit any key to return to system[^\n]*\nEXIT=3")))
        << text;
  }
}

// Only the break key keeps the rule that a break while paused resumes.
TEST_F(TerminalSignals, CtrlCWhilePausedOnlyResumes) {
  TmuxSession tmux(dir_ / "board", testing_support::SlowedCommand(MORVELTI_BINARY));
  const pid_t pid = StartPaused(tmux);
  ASSERT_GT(pid, 0);
  const std::string paused = tmux.Text();
  tmux.SendKeys("C-c");
  // The run goes on: the panel moves on to later file areas.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (tmux.Text() == paused && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(tmux.Text(), paused) << "still paused";
  EXPECT_EQ(tmux.Text().find("*Break*"), std::string::npos) << tmux.Text();
  // A second Ctrl+C breaks it off.
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system")) << tmux.Text();
  ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << tmux.Text();
  tmux.SendKeys("-l x");
  ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();
}

TEST_F(TerminalSignals, HangUpWhilePausedEndsTheProcess) {
  // Far more than the run could write in the time it is given to end.
  MakeBoard(dir_ / "board", "EZY\\", {{"EZY/AREA2", 15000}});
  std::optional<TmuxSession> tmux;
  tmux.emplace(dir_ / "board", testing_support::SlowedCommand(MORVELTI_BINARY));
  const pid_t pid = StartPaused(*tmux);
  ASSERT_GT(pid, 0);
  tmux.reset();  // the tmux server goes, and the terminal with it
  EXPECT_TRUE(testing_support::WaitUntilEnded(pid, 5s))
      << "state " << testing_support::ProcessState(pid);
}

// Ctrl+Z gives the terminal back to the shell; fg takes it again, with the
// whole screen painted anew and keys unseen until the run reads them.
TEST_F(TerminalSignals, SuspendAndResumeFromAShell) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  TmuxSession tmux(dir_ / "board", "PS1=sh: bash --norc --noprofile -i");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("sh:")) << tmux.Text();
  tmux.SendKeys("-l '" + testing_support::SlowedCommand(MORVELTI_BINARY) + "'");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("WORKING ON FILE AREA:")) << tmux.Text();
  const pid_t pid = ProgramOf(tmux, 2);
  ASSERT_GT(pid, 0);
  auto cursor_shown = [&tmux] { return tmux.Tmux("display-message -p '#{cursor_flag}'"); };

  tmux.SendKeys("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Text();
  EXPECT_EQ(cursor_shown(), "1\n") << "the cursor stays hidden at the shell";

  tmux.SendKeys("-l fg");
  tmux.SendKeys("Enter");
  // Painted anew: the shell's lines are gone, the banner is whole.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string text;
  for (;;) {
    text = tmux.Text();
    const bool painted = text.find("Stopped") == std::string::npos && text.rfind("  ╔", 0) == 0;
    if (painted || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(text.find("Stopped"), std::string::npos) << text;
  ASSERT_EQ(text.rfind("  ╔", 0), 0u) << text;
  EXPECT_NE(text.find("WORKING ON FILE AREA:"), std::string::npos) << text;
  EXPECT_EQ(cursor_shown(), "0\n");

  // Flow control is off again: Ctrl+S reaches the run and pauses it, in a
  // wait for a key rather than a write the terminal holds back.
  tmux.SendKeys("C-s");
  ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << tmux.Text();
  const unsigned long reads = TmuxSession::ReadCalls(pid);
  tmux.SendKeys("-l q");
  // The pause ends once the run has read the key; a Ctrl+C before that
  // would only resume it.
  deadline = std::chrono::steady_clock::now() + 30s;
  while (TmuxSession::ReadCalls(pid) == reads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_GT(TmuxSession::ReadCalls(pid), reads) << "the key that resumes was not read";

  // Typed while the run goes on: not shown, and gone at the break.
  tmux.SendKeys("-l hello");
  tmux.SendKeys("C-c");
  ASSERT_TRUE(tmux.WaitFor("Hit any key to return to system")) << tmux.Text();
  ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << tmux.Text();
  tmux.SendKeys("-l x");  // one key, no Enter
  ASSERT_TRUE(testing_support::WaitUntilEnded(pid, 10s)) << tmux.Text();

  // The shell gets the status of the job it continued, and nothing typed
  // to the run reaches it.
  tmux.SendKeys("-l 'echo STATUS=$?'");
  tmux.SendKeys("Enter");
  ASSERT_TRUE(tmux.WaitFor("\nSTATUS=")) << tmux.Text();
  text = tmux.Text();
  // (The shell writes over what the screen left on those rows.)
  EXPECT_NE(text.find("\nsh:echo STATUS=$?"), std::string::npos) << text;
  EXPECT_NE(text.find("\nSTATUS=3"), std::string::npos) << text;
  EXPECT_EQ(text.find("hello"), std::string::npos) << text;
}

}  // namespace
}  // namespace morvelti
