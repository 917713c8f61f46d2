#pragma once

#include "host/process.h"

namespace morvelti::host {

// The process's own standard streams and environment.
class PosixProcess final : public Process {
 public:
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  bool StandardOutputIsTerminal() override;
  bool StandardStreamsAreTerminals() override;
};

}  // namespace morvelti::host
