#pragma once

namespace morvelti::host {

// What run control asks of the terminal the screen is shown on, besides
// painting it.
class TerminalControl {
 public:
  virtual ~TerminalControl() = default;
  /// Text the program writes itself from here on (a report on standard
  /// output) starts at this cell of the screen, in this colour.
  virtual void BeginOutputAt(int row, int column, int colour) = 0;
  /// Gives the terminal back as it was found.
  virtual void Restore() = 0;
};

}  // namespace morvelti::host
