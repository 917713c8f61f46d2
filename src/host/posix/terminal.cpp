#include "host/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "host/posix/break_signals.h"

namespace morvelti::host {

namespace {

constexpr std::string_view kTakeOverText = "\x1b[?25l\x1b[?7l";  // cursor hidden, no wrap
constexpr std::string_view kResetColour = "\x1b[0m";
constexpr std::string_view kGiveBackText = "\x1b[?7h\x1b[?25h";  // wrap on, cursor shown
// How long a key wait in the background sleeps before it looks again
// whether the run is back in the foreground, when no signal says so.
constexpr int kBackgroundLook = 250;  // ms

// Everything a signal handler needs to give the terminal back, prepared
// beforehand: it may only write bytes and set the saved modes. The text is
// written into the buffer not in use and then switched to, so a signal never
// sees half of it.
struct RestoreText {
  char bytes[64];
  std::size_t size;
};

std::atomic<bool> g_taken_over{false};
int g_fd = -1;
termios g_saved_modes;
termios g_run_modes;
// Whether the terminal has the run's modes and display on it: from the
// take-over to a stop that gives it back, and again once taken back.
std::atomic<bool> g_holding{false};
// Set when the process continues after a stop: the terminal modes are taken
// back at once when the run is in the foreground, the rest by the next
// paint or key wait there.
std::atomic<bool> g_continued{false};
// Counts the continues, so that a stop request that a continue overtook
// does not stop the process after it.
std::atomic<unsigned> g_continues{0};
RestoreText g_restore_texts[2];
std::atomic<int> g_restore_index{0};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGQUIT, SIGXCPU, SIGXFSZ};
constexpr std::size_t kFatalSignalCount = std::size(kFatalSignals);
struct sigaction g_previous_actions[kFatalSignalCount];
bool g_installed[kFatalSignalCount];
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
struct sigaction g_previous_job_actions[2];
bool g_job_installed[2];
bool g_atexit_registered = false;

// Never past a break: a terminal whose output is stopped (XOFF from
// elsewhere, a stalled connection) does not keep a run asked to stop.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  return WriteUnlessBroken(fd, bytes, size);
}

void SetRestoreText(std::string_view text) {
  const int next = 1 - g_restore_index.load();
  RestoreText& slot = g_restore_texts[next];
  slot.size = std::min(text.size(), sizeof slot.bytes);
  std::memcpy(slot.bytes, text.data(), slot.size);
  g_restore_index.store(next);
}

bool IsFault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
         signal_number == SIGILL;
}

void OnFatalSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  RestoreTerminalFromSignal();
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
    if (kFatalSignals[i] == signal_number) ::sigaction(signal_number, &g_previous_actions[i], nullptr);
  }
  // A fault comes again when the handler returns, now to the earlier
  // handler; a signal that was sent is sent again.
  if (!IsFault(signal_number) || info == nullptr || info->si_code <= 0) ::raise(signal_number);
  errno = saved_errno;
}

// Whether another process group has the terminal: the shell took it back
// from a stopped job, or the job was continued in the background. A
// terminal that cannot say (gone) is not known to be elsewhere.
bool InBackground() {
  const pid_t foreground = ::tcgetpgrp(g_fd);
  return foreground > 0 && foreground != ::getpgrp();
}

// SIGTTOU held back while the terminal's modes are changed or its input is
// dropped: the terminal then allows it whoever has it, so a change that
// races with the shell taking the terminal never stops the process.
class TtouHeldBack {
 public:
  TtouHeldBack() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &previous_);
  }
  ~TtouHeldBack() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TtouHeldBack(const TtouHeldBack&) = delete;
  TtouHeldBack& operator=(const TtouHeldBack&) = delete;

 private:
  sigset_t previous_;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Gives the terminal back as it was found, if it has the run's modes and
// display; async-signal-safe. In the foreground the cursor also goes below
// everything painted. In the background the shell has the terminal: the
// cursor stays where the shell put it, and the modes go back only when
// they are still the run's, never over the shell's own.
void GiveBack() {
  if (!g_holding.exchange(false)) return;
  TtouHeldBack held_back;
  if (!InBackground()) {
    const RestoreText& text = g_restore_texts[g_restore_index.load()];
    WriteAll(g_fd, text.bytes, text.size);
    ::tcsetattr(g_fd, TCSANOW, &g_saved_modes);
    return;
  }
  WriteAll(g_fd, kResetColour.data(), kResetColour.size());
  WriteAll(g_fd, kGiveBackText.data(), kGiveBackText.size());
  termios now;
  if (::tcgetattr(g_fd, &now) == 0 && SameModes(now, g_run_modes))
    ::tcsetattr(g_fd, TCSANOW, &g_saved_modes);
}

// Puts the run's modes on the terminal again, when the run has it.
bool TakeModesBack() {
  if (!g_taken_over.load()) return false;
  TtouHeldBack held_back;
  if (InBackground()) return false;
  ::tcsetattr(g_fd, TCSANOW, &g_run_modes);
  g_holding.store(true);
  return true;
}

void OnContinueSignal(int) {
  const int saved_errno = errno;
  g_continues.fetch_add(1);
  // In the background the terminal stays the shell's.
  TakeModesBack();
  g_continued.store(true);
  WakeFromSignal();
  errno = saved_errno;
}

// Ctrl+Z: give the terminal back, then stop as the default action does,
// once. The process goes on here when it is continued; a continue that came
// while the terminal was being given back has already done what the stop
// was for.
void OnSuspendSignal(int) {
  const int saved_errno = errno;
  const unsigned continues = g_continues.load();
  if (g_taken_over.load()) GiveBack();
  if (g_continues.load() == continues) {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    ::sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    // Continued, or never stopped (an orphaned job is not): the mask comes
    // back when the handler returns.
    ::sigaction(SIGTSTP, &ours, nullptr);
  }
  g_continued.store(true);
  WakeFromSignal();
  errno = saved_errno;
}

void InstallJobSignalHandlers() {
  for (std::size_t i = 0; i < 2; ++i) {
    struct sigaction action {};
    action.sa_handler = kJobSignals[i] == SIGTSTP ? OnSuspendSignal : OnContinueSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // a wait for a key ends, so the screen is repainted
    g_job_installed[i] = false;
    if (::sigaction(kJobSignals[i], nullptr, &g_previous_job_actions[i]) != 0) continue;
    // A shell without job control starts its jobs with SIGTSTP ignored.
    if (!(g_previous_job_actions[i].sa_flags & SA_SIGINFO) &&
        g_previous_job_actions[i].sa_handler == SIG_IGN) {
      continue;
    }
    g_job_installed[i] = ::sigaction(kJobSignals[i], &action, nullptr) == 0;
  }
}

void UninstallJobSignalHandlers() {
  for (std::size_t i = 0; i < 2; ++i) {
    if (g_job_installed[i]) ::sigaction(kJobSignals[i], &g_previous_job_actions[i], nullptr);
    g_job_installed[i] = false;
  }
}

void InstallSignalHandlers() {
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    g_installed[i] = false;
    if (::sigaction(kFatalSignals[i], nullptr, &g_previous_actions[i]) != 0) continue;
    // A signal the process was told to ignore stays ignored.
    if (!(g_previous_actions[i].sa_flags & SA_SIGINFO) &&
        g_previous_actions[i].sa_handler == SIG_IGN) {
      continue;
    }
    g_installed[i] = ::sigaction(kFatalSignals[i], &action, nullptr) == 0;
  }
}

void UninstallSignalHandlers() {
  for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
    if (g_installed[i]) ::sigaction(kFatalSignals[i], &g_previous_actions[i], nullptr);
    g_installed[i] = false;
  }
}

void AppendCursorMove(std::string& text, int row, int column) {
  text += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

}  // namespace

void RestoreTerminalFromSignal() {
  if (!g_taken_over.exchange(false)) return;
  GiveBack();
}

std::unique_ptr<AnsiTerminal> AnsiTerminal::Open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A job in the background must not paint over the one in the foreground.
  if (::tcgetpgrp(fd) != ::getpgrp()) {
    ::close(fd);
    return nullptr;
  }
  return TakeOver(fd);
}

std::unique_ptr<AnsiTerminal> AnsiTerminal::TakeOver(int fd) {
  termios saved;
  if (g_taken_over.load() || !::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return nullptr;
  }
  termios run_modes = saved;
  run_modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  run_modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  run_modes.c_cc[VMIN] = 1;
  run_modes.c_cc[VTIME] = 0;

  std::unique_ptr<AnsiTerminal> terminal(new AnsiTerminal(fd));
  g_fd = fd;
  g_saved_modes = saved;
  g_run_modes = run_modes;
  g_continued.store(false);
  terminal->UpdateRestoreText();
  g_taken_over.store(true);
  g_holding.store(true);
  InstallSignalHandlers();
  InstallJobSignalHandlers();
  if (!g_atexit_registered) {
    g_atexit_registered = std::atexit([] { RestoreTerminalFromSignal(); }) == 0;
  }
  ::tcsetattr(fd, TCSANOW, &run_modes);
  // The description is the run's own: a write that finds no room returns,
  // and the wait for room is one a signal ends, whenever it comes.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  WriteAll(fd, kTakeOverText.data(), kTakeOverText.size());
  return terminal;
}

AnsiTerminal::~AnsiTerminal() {
  Restore();
  ::close(fd_);
}

void AnsiTerminal::UpdateRestoreText() {
  std::string text(kResetColour);
  const TerminalSize size = view_.PaintedSize();
  if (!handed_over_ && size.rows > 0) {
    // The shell's prompt goes below everything the run painted.
    const int row = view_.LowestRowWritten() + 1;
    if (row <= size.rows) {
      AppendCursorMove(text, row, 1);
    } else {
      AppendCursorMove(text, size.rows, 1);
      text += "\r\n";
    }
  }
  text += kGiveBackText;
  SetRestoreText(text);
}

void AnsiTerminal::Show(const ScreenImage& image) {
  // Once the program's own text has the terminal, painting would move the
  // cursor away from where that text goes on.
  if (restored_ || handed_over_) return;
  last_image_ = image;
  has_image_ = true;
  if (!TakeBackIfContinued()) return;
  view_.Show(image);
  // What was dropped of it is not on the terminal: all is painted next time.
  if (output_.TakeCut()) view_.ForgetShown();
  UpdateRestoreText();
}

bool AnsiTerminal::TakeBackIfContinued() {
  if (restored_ || !g_continued.load()) return true;
  // Still in the background: take it back when continued in the foreground
  // (or brought there without a continue).
  if (!TakeModesBack()) return false;
  g_continued.store(false);
  if (handed_over_) {
    // The program's own text goes on where it stood; only the cursor is
    // hidden again.
    output_.Write("\x1b[?25l");
    return true;
  }
  output_.Write(kTakeOverText);
  // Whatever the shell wrote meanwhile goes: the whole screen is painted
  // again from the last image of the model.
  view_.ForgetShown();
  if (has_image_) {
    view_.Show(last_image_);
    UpdateRestoreText();
  }
  return true;
}

void AnsiTerminal::BeginOutputAt(int row, int column, int colour) {
  if (restored_) return;
  // In the background the cursor is the shell's: the text goes where it is.
  const bool in_foreground = TakeBackIfContinued();
  handed_over_ = true;
  if (!in_foreground) return;
  TerminalSize size = output_.Size();
  if (size.rows <= 0 || size.columns <= 0) size = {kScreenRows, kScreenColumns};
  if (column > kScreenColumns) {
    column = 1;
    ++row;
  }
  std::string text;
  if (row > size.rows) {
    AppendCursorMove(text, size.rows, 1);
    text += "\r\n";
  } else {
    AppendCursorMove(text, std::max(row, 1), std::clamp(column, 1, size.columns));
  }
  if (view_.colours()) text += "\x1b[" + std::to_string(SgrForeground(colour)) + ";40m";
  text += "\x1b[?7h";
  output_.Write(text);
  UpdateRestoreText();
}

void AnsiTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  UninstallJobSignalHandlers();
  RestoreTerminalFromSignal();
  UninstallSignalHandlers();
}

bool AnsiTerminal::HasPendingKey() {
  if (gone_) return false;
  pollfd request{fd_, POLLIN, 0};
  if (::poll(&request, 1, 0) <= 0) return false;
  if ((request.revents & POLLIN) != 0) return true;
  // Hung up or failed with nothing left to read.
  if ((request.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
  return false;
}

int AnsiTerminal::ReadKey(bool wait) {
  if (gone_) return -1;
  // In the background a read would stop the process (SIGTTIN), and what is
  // typed is the shell's: a wait goes on until a signal, such as the
  // continue in the foreground, or a while, then looks again.
  if (!TakeBackIfContinued()) {
    if (wait) WaitReadableOrSignal(-1, kBackgroundLook);
    return -1;
  }
  if (wait ? !WaitReadableOrSignal(fd_, -1) : !HasPendingKey()) return -1;
  unsigned char key = 0;
  const ssize_t got = ::read(fd_, &key, 1);
  if (got == 1) return key;
  // End of file: the terminal hung up. An error other than an interruption
  // leaves nothing to read either.
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
  return -1;
}

void AnsiTerminal::DiscardKeys() {
  // What is typed in the background is the shell's.
  TtouHeldBack held_back;
  if (!InBackground()) ::tcflush(fd_, TCIFLUSH);
}

void AnsiTerminal::FdOutput::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes.data(), bytes.size())) cut_ = true;
}

TerminalSize AnsiTerminal::FdOutput::Size() {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

}  // namespace morvelti::host
