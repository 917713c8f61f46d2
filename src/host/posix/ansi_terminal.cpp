#include "host/posix/ansi_terminal.h"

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
RestoreText g_restore_texts[2];
std::atomic<int> g_restore_index{0};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGQUIT, SIGXCPU, SIGXFSZ, SIGPIPE};
constexpr std::size_t kFatalSignalCount = std::size(kFatalSignals);
struct sigaction g_previous_actions[kFatalSignalCount];
bool g_installed[kFatalSignalCount];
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
  terminal->UpdateRestoreText();
  g_taken_over.store(true);
  InstallSignalHandlers();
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
  view_.Show(image);
  UpdateRestoreText();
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
  RestoreTerminalFromSignal();
  UninstallSignalHandlers();
}

bool AnsiTerminal::HasPendingKey() {
  pollfd request{fd_, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0 && (request.revents & POLLIN) != 0;
}

int AnsiTerminal::ReadKey(bool wait) {
  if (!wait && !HasPendingKey()) return -1;
  unsigned char key = 0;
  return ::read(fd_, &key, 1) == 1 ? key : -1;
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
