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
// Set when the process continues after a stop: the terminal modes are taken
// back at once, the rest by the next paint or key wait.
std::atomic<bool> g_continued{false};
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

void WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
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

bool InForeground() { return ::tcgetpgrp(g_fd) == ::getpgrp(); }

void TakeModesBack() {
  // A job continued in the background leaves the terminal to the shell.
  if (g_taken_over.load() && InForeground()) ::tcsetattr(g_fd, TCSANOW, &g_run_modes);
  g_continued.store(true);
  WakeFromSignal();
}

// Ctrl+Z: give the terminal back as it was found, then stop as the default
// action does. The process goes on here when it is continued.
void OnSuspendSignal(int) {
  const int saved_errno = errno;
  if (g_taken_over.load()) {
    const RestoreText& text = g_restore_texts[g_restore_index.load()];
    WriteAll(g_fd, text.bytes, text.size);
    ::tcsetattr(g_fd, TCSANOW, &g_saved_modes);
  }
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
  TakeModesBack();
  errno = saved_errno;
}

void OnContinueSignal(int) {
  const int saved_errno = errno;
  TakeModesBack();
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
  const RestoreText& text = g_restore_texts[g_restore_index.load()];
  WriteAll(g_fd, text.bytes, text.size);
  ::tcsetattr(g_fd, TCSANOW, &g_saved_modes);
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
  InstallSignalHandlers();
  InstallJobSignalHandlers();
  if (!g_atexit_registered) {
    g_atexit_registered = std::atexit([] { RestoreTerminalFromSignal(); }) == 0;
  }
  ::tcsetattr(fd, TCSANOW, &run_modes);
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
  UpdateRestoreText();
}

bool AnsiTerminal::TakeBackIfContinued() {
  if (restored_ || !g_continued.load()) return true;
  // Still in the background: take it back when continued in the foreground.
  if (!InForeground()) return false;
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
  handed_over_ = true;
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
  if (wait ? !WaitReadableOrSignal(fd_, -1) : !HasPendingKey()) return -1;
  unsigned char key = 0;
  const ssize_t got = ::read(fd_, &key, 1);
  if (got == 1) return key;
  // End of file: the terminal hung up. An error other than an interruption
  // leaves nothing to read either.
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
  return -1;
}

void AnsiTerminal::DiscardKeys() { ::tcflush(fd_, TCIFLUSH); }

void AnsiTerminal::FdOutput::Write(std::string_view bytes) {
  WriteAll(fd_, bytes.data(), bytes.size());
}

TerminalSize AnsiTerminal::FdOutput::Size() {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

}  // namespace morvelti::host
