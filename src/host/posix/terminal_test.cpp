#include "host/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/title_banner.h"
#include "host/posix/keyboard.h"

namespace morvelti::host {
namespace {

// A pseudo-terminal: the test holds the master side and reads what the
// program sends; the terminal under test is opened on the slave side.
class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_name_ = ::ptsname(master_);
    SetSize(25, 80);
    probe_ = OpenSlave();
    ASSERT_GE(probe_, 0);
    ASSERT_EQ(::tcgetattr(probe_, &original_), 0);
  }
  void TearDown() override {
    ::close(probe_);
    if (master_ >= 0) ::close(master_);
  }

  void SetSize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }
  int OpenSlave() const { return ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY); }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(probe_, &modes);
    return modes;
  }
  // Everything the terminal was sent since the last call. The kernel hands
  // the bytes on to the master side in its own time, so a marker is sent
  // after them: once it has arrived, so has all that came before.
  std::string Sent() const {
    static const std::string kMarker = "<<all sent>>";
    std::string sent;
    if (::write(probe_, kMarker.data(), kMarker.size()) != static_cast<ssize_t>(kMarker.size()))
      return "<marker not written>";
    while (sent.size() < kMarker.size() ||
           sent.compare(sent.size() - kMarker.size(), kMarker.size(), kMarker) != 0) {
      pollfd request{master_, POLLIN, 0};
      if (::poll(&request, 1, 60000) <= 0) return sent + "<no marker>";
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) return sent + "<no marker>";
      sent.append(buffer, static_cast<std::size_t>(got));
    }
    sent.resize(sent.size() - kMarker.size());
    return sent;
  }
  void ExpectModesGivenBack() const {
    const termios now = Modes();
    EXPECT_EQ(now.c_lflag, original_.c_lflag);
    EXPECT_EQ(now.c_iflag, original_.c_iflag);
  }
  static void DrawBanner(AnsiTerminal& terminal) {
    console::Console console(&terminal);
    console::DrawTitleBanner(console);
    console.Refresh(true);
  }

  int master_ = -1;
  int probe_ = -1;
  std::string slave_name_;
  termios original_{};
};

TEST_F(TerminalTest, TakeOverSetsRunModesAndRestoreGivesThemBack) {
  ASSERT_TRUE(original_.c_lflag & ECHO);
  ASSERT_TRUE(original_.c_lflag & ICANON);
  std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::TakeOver(OpenSlave());
  ASSERT_NE(terminal, nullptr);
  const termios modes = Modes();
  EXPECT_FALSE(modes.c_lflag & ECHO);
  EXPECT_FALSE(modes.c_lflag & ICANON);
  EXPECT_FALSE(modes.c_iflag & IXON);
  EXPECT_TRUE(modes.c_lflag & ISIG);
  EXPECT_EQ(Sent(), "\x1b[?25l\x1b[?7l");
  EXPECT_EQ(AnsiTerminal::TakeOver(OpenSlave()), nullptr);  // one at a time

  DrawBanner(*terminal);
  const std::string banner = Sent();
  EXPECT_EQ(banner.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_NE(banner.find("\u2554\u2550\u2550"), std::string::npos);

  terminal->Restore();
  ExpectModesGivenBack();
  // The cursor goes to the start of the row below the frame.
  EXPECT_EQ(Sent(), "\x1b[0m\x1b[13;1H\x1b[?7h\x1b[?25h");
  terminal->Restore();
  EXPECT_EQ(Sent(), "");
}

TEST_F(TerminalTest, RestoreBelowTheLastRowOfASmallTerminalScrollsIt) {
  SetSize(12, 60);
  std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::TakeOver(OpenSlave());
  ASSERT_NE(terminal, nullptr);
  DrawBanner(*terminal);
  Sent();
  terminal.reset();
  ExpectModesGivenBack();
  EXPECT_EQ(Sent(), "\x1b[0m\x1b[12;1H\r\r\n\x1b[?7h\x1b[?25h");  // the line discipline adds a CR
}

TEST_F(TerminalTest, OutputHandedOverStartsAtTheScreenCursorAndStaysThere) {
  std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::TakeOver(OpenSlave());
  ASSERT_NE(terminal, nullptr);
  DrawBanner(*terminal);
  Sent();
  struct Case {
    int row, column, colour;
    std::string sent;
  };
  const Case cases[] = {
      {13, 1, 14, "\x1b[13;1H\x1b[93;40m\x1b[?7h"},
      {7, 40, 1, "\x1b[7;40H\x1b[34;40m\x1b[?7h"},
      {13, 81, 7, "\x1b[14;1H\x1b[37;40m\x1b[?7h"},  // past the end of the row: the next row
  };
  for (const Case& c : cases) {
    terminal->BeginOutputAt(c.row, c.column, c.colour);
    EXPECT_EQ(Sent(), c.sent) << c.row << "," << c.column;
  }
  // A refresh after that paints nothing over the text, nor moves the cursor.
  console::Console console(terminal.get());
  console.WriteText("over the report");
  console.Refresh(true);
  EXPECT_EQ(Sent(), "");
  terminal->Restore();
  EXPECT_EQ(Sent(), "\x1b[0m\x1b[?7h\x1b[?25h");
}

TEST_F(TerminalTest, KeysAreNotEchoedAndWaitUntilReadOrDiscarded) {
  std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::TakeOver(OpenSlave());
  ASSERT_NE(terminal, nullptr);
  Sent();
  ASSERT_EQ(::write(master_, "ab\x13z", 4), 4);  // Ctrl+S too: flow control is off
  EXPECT_EQ(terminal->ReadKey(true), 'a');
  EXPECT_TRUE(terminal->HasPendingKey());
  EXPECT_EQ(terminal->ReadKey(false), 'b');
  EXPECT_EQ(terminal->ReadKey(false), 0x13);
  terminal->DiscardKeys();
  EXPECT_FALSE(terminal->HasPendingKey());
  EXPECT_EQ(terminal->ReadKey(false), -1);
  EXPECT_EQ(Sent(), "");
}

// A terminal that hangs up (its other side closed) has nobody at it: a wait
// for a key ends at once, and so does the keyboard's wait, instead of
// reading the end of the file again and again.
TEST_F(TerminalTest, HangUpEndsEveryWaitForAKey) {
  GTEST_FLAG_SET(death_test_style, "fast");
  std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::TakeOver(OpenSlave());
  ASSERT_NE(terminal, nullptr);
  Sent();
  ::close(master_);
  master_ = -1;
  EXPECT_EQ(terminal->ReadKey(true), -1);
  EXPECT_TRUE(terminal->Gone());
  EXPECT_FALSE(terminal->HasPendingKey());
  EXPECT_EQ(terminal->ReadKey(true), -1);
  // The keyboard's break signals would stay in this process: a child.
  EXPECT_EXIT(
      {
        PosixKeyboard keyboard(terminal.get());
        std::_Exit(keyboard.WaitForKeyOrBreak() == Keyboard::Event::kKey ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Keeps a terminal that is never destroyed reachable, for the leak checker.
AnsiTerminal* volatile g_never_destroyed = nullptr;

// Killed by a fault; a sanitizer that catches it first reports it and exits.
bool DiedOfFault(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
         (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// The process ends without running the terminal's destructor: by a fatal
// signal (sent, or a real fault) or by exit(). The modes come back anyway.
TEST_F(TerminalTest, EveryWayOfEndingGivesTheTerminalBack) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this pseudo-terminal
  const int slave = OpenSlave();
  auto take_over = [slave] { g_never_destroyed = AnsiTerminal::TakeOver(::dup(slave)).release(); };

  EXPECT_EXIT((take_over(), std::abort()), testing::KilledBySignal(SIGABRT), "");
  ExpectModesGivenBack();
  EXPECT_NE(Sent().find("\x1b[?25h"), std::string::npos);

  EXPECT_EXIT((take_over(), ::raise(SIGSEGV)), DiedOfFault, "");
  ExpectModesGivenBack();
  EXPECT_NE(Sent().find("\x1b[?25h"), std::string::npos);

  EXPECT_EXIT(
      {
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        take_over();
        *static_cast<volatile char*>(page) = 1;
      },
      DiedOfFault, "");
  ExpectModesGivenBack();
  EXPECT_NE(Sent().find("\x1b[?25h"), std::string::npos);

  EXPECT_EXIT((take_over(), std::exit(3)), testing::ExitedWithCode(3), "");
  ExpectModesGivenBack();
  EXPECT_NE(Sent().find("\x1b[?25h"), std::string::npos);
  ::close(slave);
}

// Continued in the background (the shell has the terminal after a stop, or
// `bg`), the run never does what the terminal stops a background job for:
// no key is read, none is discarded, and giving the terminal back leaves
// the shell's modes alone, putting the ones it found back only when the
// terminal still has the run's. SIGTTOU or SIGTTIN would end the run.
TEST_F(TerminalTest, InTheBackgroundNothingStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const bool shell_set_its_modes : {false, true}) {
    SCOPED_TRACE(shell_set_its_modes ? "the shell's modes" : "the run's modes");
    EXPECT_EXIT(
        {
          // The shell: a session on the terminal, which runs the run as a
          // job of its own and ignores SIGTTOU, as shells do.
          ::setsid();
          const int slave = ::open(slave_name_.c_str(), O_RDWR);  // the controlling terminal
          ::signal(SIGTTOU, SIG_IGN);
          const pid_t run = ::fork();
          if (run != 0) {
            int status = 0;
            ::waitpid(run, &status, 0);
            std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 9);
          }
          // The run: a group whose parent is in another group of the same
          // session, so the terminal stops it when it does wrong.
          ::setpgid(0, 0);
          ::alarm(20);  // a wait that never ends fails the test
          if (::tcsetpgrp(slave, ::getpgrp()) != 0) std::_Exit(3);
          ::signal(SIGTTOU, [](int) { std::_Exit(20); });
          ::signal(SIGTTIN, [](int) { std::_Exit(21); });
          std::unique_ptr<AnsiTerminal> terminal = AnsiTerminal::TakeOver(::dup(slave));
          if (!terminal) std::_Exit(2);
          termios shell_modes = Modes();
          shell_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE);
          shell_modes.c_cc[VMIN] = 3;
          if (shell_set_its_modes) ::tcsetattr(probe_, TCSANOW, &shell_modes);
          if (::tcsetpgrp(slave, ::getppid()) != 0) std::_Exit(3);  // the shell takes it
          ::raise(SIGCONT);  // and continues the run in the background
          if (::write(master_, "k", 1) != 1) std::_Exit(4);
          const bool no_key = terminal->ReadKey(false) == -1 && terminal->ReadKey(true) == -1;
          terminal->DiscardKeys();
          terminal->Restore();
          const termios now = Modes();
          const termios& expected = shell_set_its_modes ? shell_modes : original_;
          std::_Exit(no_key && now.c_lflag == expected.c_lflag &&
                             now.c_cc[VMIN] == expected.c_cc[VMIN]
                         ? 0
                         : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(TerminalOpenTest, NoControllingTerminalMeansNoView) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        ::setsid();
        std::_Exit(AnsiTerminal::Open() == nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvelti::host
