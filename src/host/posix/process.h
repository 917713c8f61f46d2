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

  /// The host's words for the first write to standard output that failed;
  /// nullopt while every one went through.
  const std::optional<std::string>& OutputFailure() const { return output_failure_; }

 private:
  std::optional<std::string> output_failure_;
};

}  // namespace morvelti::host
