#pragma once

#include "host/process.h"

namespace morvelti::host {

// The process's own standard output on Windows. A standard stream is "the
// console" when its handle is a console handle.
class Win32Process final : public Process {
 public:
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  bool StandardOutputIsTerminal() override;
  bool StandardStreamsAreTerminals() override;
};

}  // namespace morvelti::host
