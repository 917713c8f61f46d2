#pragma once

#include <memory>
#include <utility>

#include "host/posix/screen.h"
#include "host/terminal_control.h"

namespace morvelti::host {

// The terminal the run owns while it shows its screen. Taking it over turns
// off its echo, line editing and XON/XOFF flow control (keys then wait unseen
// until the run reads or discards them; Ctrl+C still raises SIGINT), hides
// the cursor and turns off line wrapping. The screen is painted on it by
// AnsiScreenView. Restore gives all of it back and leaves the cursor at the
// start of the row below everything painted; it also runs at exit and on a
// fatal signal. Ctrl+Z (SIGTSTP) gives it back the same way and stops the
// process, once, however SIGTSTP, SIGTTOU and SIGCONT come; when the process
// is continued in the foreground, it is taken over again and the whole
// screen painted anew. While another process group (the shell) has the
// terminal, nothing is painted or read and its modes are left alone, so
// that the process is never stopped by the terminal (SIGTTOU, SIGTTIN). One
// terminal at a time can be taken over. A terminal whose output is stopped
// (flow control from elsewhere, a stalled connection) never outlasts a
// break: what cannot be painted then is dropped (WriteUnlessBroken), and
// the next paint is a whole one.
class AnsiTerminal final : public ScreenView, public TerminalControl {
 public:
  /// Takes over the controlling terminal (/dev/tty) whatever standard input
  /// and output are; nullptr when the process has none or is not in its
  /// foreground.
  static std::unique_ptr<AnsiTerminal> Open();
  /// Takes over the terminal open on `fd`, which it then owns; nullptr (and
  /// `fd` closed) when `fd` is no terminal or one is already taken over.
  static std::unique_ptr<AnsiTerminal> TakeOver(int fd);

  ~AnsiTerminal() override;
  AnsiTerminal(const AnsiTerminal&) = delete;
  AnsiTerminal& operator=(const AnsiTerminal&) = delete;

  void Show(const ScreenImage& image) override;
  /// Paints without colours from now on (NO_COLOR).
  void TurnOffColours() { view_.SetColours(false); }

  /// Hands the terminal to text the program writes itself from here on (the
  /// failure report on standard output): the cursor goes to `row`, `column`
  /// of the screen (past the end of the row: to the next row), the colour to
  /// PC colour `colour`, line wrapping comes back on, the screen is no longer
  /// painted, and Restore leaves the cursor where that text leaves it.
  void BeginOutputAt(int row, int column, int colour) override;

  /// Gives the terminal back as it was found. Only the first call acts.
  void Restore() override;
  /// The fewest rows and columns the screen was painted on; 0 before the
  /// first paint.
  TerminalSize SmallestSize() const { return view_.SmallestSize(); }

  /// Whether a key is waiting.
  bool HasPendingKey();
  /// The next key byte (0 to 255); -1 when `wait` is false and none is
  /// waiting, when the wait is ended by a signal, or when the terminal is
  /// gone. In the background nothing is read: a wait ends on a signal or
  /// after a while, with -1.
  int ReadKey(bool wait);
  /// Whether the terminal has hung up or failed: no key can come any more.
  bool Gone() const { return gone_; }
  /// After the process was stopped and continued: hides the cursor again
  /// and repaints the whole screen from the last image shown. False while
  /// the process is still in the background.
  bool TakeBackIfContinued();
  /// Drops every key typed so far.
  void DiscardKeys();

 private:
  class FdOutput final : public TerminalOutput {
   public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void Write(std::string_view bytes) override;
    TerminalSize Size() override;
    /// Whether bytes were dropped since the last call (output given up at
    /// a break, a terminal gone).
    bool TakeCut() { return std::exchange(cut_, false); }

   private:
    int fd_;
    bool cut_ = false;
  };

  explicit AnsiTerminal(int fd) : fd_(fd), output_(fd), view_(output_) {}
  void UpdateRestoreText();

  int fd_;
  FdOutput output_;
  AnsiScreenView view_;
  bool handed_over_ = false;
  bool restored_ = false;
  bool gone_ = false;
  ScreenImage last_image_;
  bool has_image_ = false;
};

/// Gives a taken-over terminal back at once: async-signal-safe, for signal
/// handlers that end the process. Does nothing when none is taken over.
void RestoreTerminalFromSignal();

}  // namespace morvelti::host
