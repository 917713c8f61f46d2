#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace morvelti::testing_support {

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
      output.append(buffer.data(), n);
    pclose(pipe);
  }
  return output;
}

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// One cell of a captured pane: its character (UTF-8) and PC colour.
struct PaneCell {
  std::string glyph;
  int colour = 7;
};

// A program running in a detached 80x25 tmux session of its own.
class TmuxSession {
 public:
  TmuxSession(const std::filesystem::path& directory, const std::string& command,
              int columns = 80, int rows = 25)
      : name_("morvelti-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {
    // The shell prints the exit status and stays, so the pane can be read.
    std::string script = "cd '" + directory.string() + "' && " + command +
                         "; echo \"EXIT=\\$?\"; sleep 60";
    std::string start = "tmux -L " + name_ + " -f /dev/null new-session -d -s " + name_ +
                        " -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                        " \"" + script + "\"";
    started_ = std::system(start.c_str()) == 0;
  }
  ~TmuxSession() { Tmux("kill-server"); }

  bool started() const { return started_; }

  std::string Tmux(const std::string& arguments) const {
    return CommandOutput("tmux -L " + name_ + " " + arguments + " 2>/dev/null");
  }
  /// The pane's text, one line per row.
  std::string Text() const { return Tmux("capture-pane -p -t " + name_); }
  void SendKeys(const std::string& keys) const { Tmux("send-keys -t " + name_ + " " + keys); }

  /// Waits until the pane's text holds `needle`; false after `timeout`.
  bool WaitFor(const std::string& needle,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Text().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// The pane's rows as cells with their foreground colours.
  std::vector<std::vector<PaneCell>> Cells() const {
    return ParseCapture(Tmux("capture-pane -p -e -t " + name_));
  }

  static std::vector<std::vector<PaneCell>> ParseCapture(const std::string& captured) {
    // ANSI colour numbers 0..7 in PC order: black red green brown blue magenta cyan grey.
    static const int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::vector<std::vector<PaneCell>> rows(1);
    int colour = 7;
    for (std::size_t i = 0; i < captured.size();) {
      unsigned char byte = static_cast<unsigned char>(captured[i]);
      if (byte == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
        std::size_t end = captured.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
        if (end == std::string::npos) break;
        if (captured[end] == 'm') {
          std::string params = captured.substr(i + 2, end - i - 2);
          std::vector<int> numbers;
          std::size_t at = 0;
          do {
            std::size_t next = params.find(';', at);
            std::string piece = params.substr(at, next == std::string::npos ? next : next - at);
            numbers.push_back(piece.empty() ? 0 : std::atoi(piece.c_str()));
            at = next == std::string::npos ? next : next + 1;
          } while (at != std::string::npos);
          for (int n : numbers) {
            if (n == 0 || n == 39) colour = 7;
            else if (n >= 30 && n <= 37) colour = kPcOfAnsi[n - 30];
            else if (n >= 90 && n <= 97) colour = kPcOfAnsi[n - 90] + 8;
          }
        }
        i = end + 1;
        continue;
      }
      if (byte == '\n') {
        rows.emplace_back();
        ++i;
        continue;
      }
      std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      rows.back().push_back(PaneCell{captured.substr(i, length), colour});
      i += length;
    }
    return rows;
  }

 private:
  inline static int counter_ = 0;
  std::string name_;
  bool started_ = false;
};

}  // namespace morvelti::testing_support
