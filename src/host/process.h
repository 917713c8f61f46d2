#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvelti::host {

// What a run needs of its process besides files and the screen.
class Process {
 public:
  virtual ~Process() = default;
  /// Writes bytes to standard output, unchanged.
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  /// Writes bytes to standard error, unchanged.
  virtual void WriteStandardError(std::string_view bytes) = 0;
  /// The value of an environment variable; nullopt when it is not set.
  virtual std::optional<std::string> EnvironmentVariable(const std::string& name) = 0;
  /// Whether standard output is a terminal.
  virtual bool StandardOutputIsTerminal() = 0;
  /// Whether standard input and standard output are both terminals.
  virtual bool StandardStreamsAreTerminals() = 0;
};

}  // namespace morvelti::host
