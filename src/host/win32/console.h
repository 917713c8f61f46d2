#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "host/terminal_control.h"
#include "host/win32/console_cells.h"

namespace morvelti::host {

// The Windows console the run shows its screen on. The screen stands at the
// top left of the console window as it was when the run took the console
// over (moved up when the buffer ends sooner), painted as console cells by
// ConsoleCellView. Taking it over hides the cursor; Restore shows it again,
// gives back the text attribute and output mode and leaves the cursor at the
// start of a row below everything painted. Restore also runs at exit and
// when the process dies of an unhandled exception. One console at a time can
// be taken over.
class Win32Console final : public ScreenView, public TerminalControl {
 public:
  /// Takes over the console of the process (CONOUT$) whatever standard
  /// output is; nullptr when the process has none.
  static std::unique_ptr<Win32Console> Open();
  /// Takes over the console screen buffer `output`, which it then owns;
  /// nullptr (and `output` closed) when it is none or one is taken over.
  static std::unique_ptr<Win32Console> TakeOver(HANDLE output);

  ~Win32Console() override;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  void Show(const ScreenImage& image) override;
  /// Paints every cell, and the text after BeginOutputAt, in the attribute
  /// the console had when it was taken over, from now on (NO_COLOR).
  void TurnOffColours();

  /// Hands the console to text the program writes itself from here on (the
  /// failure report on standard output): the cursor goes to `row`, `column`
  /// of the screen (past the end of the row: to the next row), the text
  /// attribute to PC colour `colour` on black, the screen is no longer
  /// painted, and Restore leaves the cursor where that text leaves it.
  void BeginOutputAt(int row, int column, int colour) override;

  /// Gives the console back as it was found. Only the first call acts.
  void Restore() override;

  /// The buffer cell where row 1, column 1 of the screen stands.
  COORD origin() const { return output_.origin(); }

 private:
  class CellOutput final : public ConsoleCellOutput {
   public:
    CellOutput(HANDLE handle, COORD origin, COORD buffer_size)
        : handle_(handle), origin_(origin), buffer_size_(buffer_size) {}
    void WriteRows(int first_row, std::span<const ConsoleCell> cells) override;
    void MoveCursor(int row, int column) override;
    /// The buffer cell of `row`, `column` of the screen, kept inside the buffer.
    COORD CellAt(int row, int column) const;
    COORD origin() const { return origin_; }
    void SetPlainAttribute(WORD attribute) { plain_attribute_ = attribute; }
    bool plain() const { return plain_attribute_.has_value(); }

   private:
    HANDLE handle_;
    COORD origin_;
    COORD buffer_size_;
    std::vector<CHAR_INFO> chars_;
    std::optional<WORD> plain_attribute_;  // set: every cell in it
  };

  Win32Console(HANDLE handle, COORD origin, COORD buffer_size)
      : handle_(handle), output_(handle, origin, buffer_size), view_(output_) {}
  void UpdateRestorePlace();

  HANDLE handle_;
  CellOutput output_;
  ConsoleCellView view_;
  bool handed_over_ = false;
  bool restored_ = false;
};

/// Gives a taken-over console back at once, from any thread: for the close
/// event, exit and a crash. Does nothing when none is taken over.
void RestoreConsoleNow();

}  // namespace morvelti::host
