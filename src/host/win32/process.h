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

  /// The system's words for the first write to standard output that
  /// failed; nullopt while every one went through.
  const std::optional<std::string>& OutputFailure() const { return output_failure_; }

 private:
  std::optional<std::string> output_failure_;
};

}  // namespace morvelti::host
