// A run on a real terminal that is asked to stop, loses its terminal, or is
// suspended and resumed by the shell: tmux runs the built program, /proc
// tells when it waits for a key.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <random>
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

// A terminal whose output is stopped (flow control from elsewhere, a
// stalled connection) holds the run's next repaint. A stop signal, or the
// break, ends the run all the same, within two seconds of the signal and
// as a break ends it: the files finished are in place and none is half
// made, the terminal has its modes back, the status is the break's.
TEST_F(TerminalSignals, ABreakEndsARunWhoseTerminalOutputIsStopped) {
  const fs::path area = dir_ / "board" / "EZY" / "AREA1";
  const std::string header = testing_support::ExpectedHeader("EZY\\");
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    TmuxSession tmux(dir_ / "board", testing_support::SlowedCommand(MORVELTI_BINARY));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitFor("WORKING ON FILE AREA:")) << tmux.Text();
    const pid_t pid = ProgramOf(tmux);
    ASSERT_GT(pid, 0);
    const int tty = ::open(tmux.Tty().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    ASSERT_EQ(::tcflow(tty, TCOOFF), 0);  // what XOFF does
    const bool blocked = testing_support::WaitUntilBlockedWriting(pid);
    ::kill(pid, signal_number);
    const auto signalled = std::chrono::steady_clock::now();
    const bool ended = testing_support::WaitUntilEnded(pid, 10s);
    const auto taken = std::chrono::steady_clock::now() - signalled;
    termios modes{};
    ::tcgetattr(tty, &modes);
    ::tcflow(tty, TCOON);
    ::close(tty);
    ASSERT_TRUE(blocked) << "the run never waited for its output";
    ASSERT_TRUE(ended) << "still waiting for its output";
    EXPECT_LE(taken, 2s);
    ASSERT_TRUE(tmux.WaitFor("EXIT=3")) << tmux.Text();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_GT(testing_support::HeaderFiles(area, header).size(), 0u);
    for (const auto& entry : fs::directory_iterator(area))
      EXPECT_EQ(entry.path().string().find(".morvelti-new"), std::string::npos) << entry.path();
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

// The parent of `pid`, or -1.
pid_t ParentOf(pid_t pid) {
  const std::string stat = testing_support::ProcText(pid, "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// The built program among the processes below `root`, or -1.
pid_t ProgramBelow(pid_t root) {
  std::vector<pid_t> below = {root};
  for (std::size_t i = 0; i < below.size(); ++i) {
    std::istringstream children(testing_support::ProcText(
        below[i], "task/" + std::to_string(below[i]) + "/children"));
    for (pid_t child; children >> child;) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) ==
          fs::weakly_canonical(MORVELTI_BINARY, error))
        return child;
      below.push_back(child);
    }
  }
  return -1;
}

// An interactive bash in tmux, into which the test types command lines.
class ShellInTmux {
 public:
  explicit ShellInTmux(const fs::path& dir)
      : tmux_(dir, "PS1=sh: bash --norc --noprofile -i") {}

  const TmuxSession& tmux() const { return tmux_; }
  bool Ready() const { return tmux_.started() && tmux_.WaitFor("sh:"); }
  void Type(const std::string& line) const {
    tmux_.SendKeys("-l '" + line + "'");
    tmux_.SendKeys("Enter");
  }
  // Runs a command line to its end: the shell echoes a mark after it.
  bool Run(const std::string& line) const {
    const std::string mark = "DONE" + std::to_string(++marks_);
    // The mark as typed differs from the mark as printed.
    Type(line + "; echo DONE$((" + std::to_string(marks_) + "))");
    return tmux_.WaitFor("\n" + mark);
  }
  pid_t Program() const {
    return ProgramBelow(static_cast<pid_t>(
        std::atol(tmux_.Tmux("display-message -p '#{pane_pid}'").c_str())));
  }

  // Ctrl+Z: waits until the shell says the job stopped and the run itself
  // is stopped, with the cursor shown again.
  ::testing::AssertionResult Suspend(pid_t pid) const {
    tmux_.SendKeys("C-z");
    if (!tmux_.WaitFor("Stopped")) return ::testing::AssertionFailure() << "no job stopped";
    if (!WaitUntil([&] { return testing_support::ProcessState(pid) == 'T'; }))
      return ::testing::AssertionFailure() << "the run goes on, state "
                                           << testing_support::ProcessState(pid);
    if (!WaitUntil([&] { return CursorShown(); }))
      return ::testing::AssertionFailure() << "the cursor stays hidden at the shell";
    return ::testing::AssertionSuccess();
  }
  // fg: waits until the whole screen is painted anew, with the cursor
  // hidden again.
  ::testing::AssertionResult Resume() const {
    Type("fg");
    const bool painted = WaitUntil([&] {
      const std::string text = tmux_.Text();
      return text.find("Stopped") == std::string::npos && text.rfind("  ╔", 0) == 0 &&
             !CursorShown();
    });
    if (!painted) return ::testing::AssertionFailure() << "not painted anew:\n" << tmux_.Text();
    return ::testing::AssertionSuccess();
  }
  // Waits until the panel moves on from what it shows now: the run is
  // neither stopped nor waiting.
  ::testing::AssertionResult GoesOn(pid_t pid) const {
    const std::string now = tmux_.Text();
    if (WaitUntil([&] { return tmux_.Text() != now; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the run does not go on, state " << testing_support::ProcessState(pid) << ":\n"
           << now;
  }

 private:
  template <typename Ready>
  static bool WaitUntil(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  bool CursorShown() const { return tmux_.Tmux("display-message -p '#{cursor_flag}'") == "1\n"; }

  TmuxSession tmux_;
  inline static int marks_ = 0;
};

// Ctrl+Z and fg, again and again, under a shell that runs the program from
// a script (sh -c, bash -c): the shell takes the terminal back when the
// script stops, which may be before the run has given it back. Whatever the
// order, the run is stopped once, never after fg, and goes on; and so at a
// pause and at the key prompt; it ends with its status, and the terminal's
// modes are as they were before it.
TEST_F(TerminalSignals, SuspendAndResumeUnderAWrapperShell) {
  if (std::system("command -v bash >/dev/null 2>&1 && command -v sh >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no bash or sh";
  // Long enough a first pass for the rounds; the second then stops at its
  // read-only header file, with the key prompt. (A Ctrl+C would end sh -c
  // too, so the prompt comes by a report, not by a break.)
  MakeBoard(dir_ / "board", "EZY\\", {{"EZY/AREA1", 32000}, {"EZY/AREA2", 1}});
  testing_support::WriteFile(dir_ / "board" / "EZY" / "AREA2" / "FL00101.ASC", "old");
  fs::permissions(dir_ / "board" / "EZY" / "AREA2" / "FL00101.ASC", fs::perms::owner_read);
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment_ms(0, 80);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const std::string wrapper : {"sh -c", "bash -c"}) {
    SCOPED_TRACE(wrapper);
    ShellInTmux shell(dir_ / "board");
    ASSERT_TRUE(shell.Ready()) << shell.tmux().Text();
    ASSERT_TRUE(shell.Run("stty -g >modes-before"));
    shell.Type(wrapper + " \"" + testing_support::SlowedCommand(MORVELTI_BINARY) +
               "; echo rc=\\$?\"");
    ASSERT_TRUE(shell.tmux().WaitFor("WORKING ON FILE AREA:")) << shell.tmux().Text();
    const pid_t pid = shell.Program();
    ASSERT_GT(pid, 0);

    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));
      ASSERT_TRUE(shell.Suspend(pid)) << shell.tmux().Text();
      ASSERT_TRUE(shell.Resume());
      ASSERT_TRUE(shell.GoesOn(pid));
    }

    // Paused: still paused after fg, and a key then resumes.
    shell.tmux().SendKeys("C-s");
    ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid))
        << "the run ended before the rounds were done: " << shell.tmux().Text();
    ASSERT_TRUE(shell.Suspend(pid)) << shell.tmux().Text();
    ASSERT_TRUE(shell.Resume());
    ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << shell.tmux().Text();
    shell.tmux().SendKeys("-l q");
    ASSERT_TRUE(shell.GoesOn(pid));

    // At the key prompt: it waits for its key again after fg.
    ASSERT_TRUE(shell.tmux().WaitFor("Hit any key to return to system", 60s))
        << shell.tmux().Text();
    ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << shell.tmux().Text();
    ASSERT_TRUE(shell.Suspend(pid)) << shell.tmux().Text();
    shell.Type("fg");
    ASSERT_TRUE(testing_support::WaitUntilWaitingForInput(pid)) << shell.tmux().Text();
    shell.tmux().SendKeys("-l x");
    ASSERT_TRUE(shell.tmux().WaitFor("\nrc=1")) << shell.tmux().Text();

    ASSERT_TRUE(shell.Run("stty -g >modes-after"));
    EXPECT_EQ(testing_support::ReadFile(dir_ / "board" / "modes-after"),
              testing_support::ReadFile(dir_ / "board" / "modes-before"));
  }
}

// A run stopped under a script whose shell is then killed is left in an
// orphaned process group: it is continued and hung up, and ends by itself.
TEST_F(TerminalSignals, StoppedRunWhoseScriptIsKilledEnds) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  ShellInTmux shell(dir_ / "board");
  ASSERT_TRUE(shell.Ready()) << shell.tmux().Text();
  shell.Type("sh -c \"" + testing_support::SlowedCommand(MORVELTI_BINARY) + "; echo rc=\\$?\"");
  ASSERT_TRUE(shell.tmux().WaitFor("WORKING ON FILE AREA:")) << shell.tmux().Text();
  const pid_t pid = shell.Program();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(shell.Suspend(pid)) << shell.tmux().Text();
  const pid_t script = ParentOf(pid);
  ASSERT_GT(script, 1);
  ASSERT_EQ(kill(script, SIGKILL), 0);
  EXPECT_TRUE(testing_support::WaitUntilEnded(pid, 10s))
      << "state " << testing_support::ProcessState(pid);
}

}  // namespace
}  // namespace morvelti
