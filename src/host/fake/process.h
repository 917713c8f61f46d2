#pragma once

#include <string>

#include "host/process.h"

namespace morvelti::host {

// Standard output and error captured in strings, with chosen terminal flags.
class FakeProcess final : public Process {
 public:
  std::string output;
  std::string error_output;
  bool output_is_terminal = false;
  bool streams_are_terminals = false;

  void WriteStandardOutput(std::string_view bytes) override { output += bytes; }
  void WriteStandardError(std::string_view bytes) override { error_output += bytes; }
  bool StandardOutputIsTerminal() override { return output_is_terminal; }
  bool StandardStreamsAreTerminals() override { return streams_are_terminals; }
};

}  // namespace morvelti::host
