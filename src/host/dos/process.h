#pragma once

#include "host/process.h"

namespace morvelti::dos {

// Standard output is DOS handle 1, so that a batch file can redirect it,
// and standard error handle 2; whether a handle is the console comes from
// IOCTL 4400h. The environment is the block DOS gave the process.
class DosProcess final : public host::Process {
 public:
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view bytes) override;
  std::optional<std::string> EnvironmentVariable(const std::string& name) override;
  bool StandardOutputIsTerminal() override;
  bool StandardStreamsAreTerminals() override;
};

// Whether DOS handle `handle` is the console device (its input for handle
// 0, its output otherwise).
bool HandleIsConsole(int handle);

}  // namespace morvelti::dos
