#pragma once

#include <string>

#include "host/process.h"

namespace morvelti::host {

// Standard output captured in a string, with chosen terminal flags.
class FakeProcess final : public Process {
 public:
  std::string output;
  bool output_is_terminal = false;
  bool streams_are_terminals = false;

  void WriteStandardOutput(std::string_view bytes) override { output += bytes; }
  bool StandardOutputIsTerminal() override { return output_is_terminal; }
  bool StandardStreamsAreTerminals() override { return streams_are_terminals; }
};

}  // namespace morvelti::host
