/*
 * Stands in for the real streams and environment: a test sets the public fields, runs the code
 * under test, then reads back what was written.
 */
#pragma once

#include <map>
#include <string>

#include "host/process.h"

namespace morvelti::host {

// Standard output and error captured in strings, a chosen environment and
// chosen terminal flags.
class FakeProcess final : public Process {
 public:
  std::string output;
  std::string error;
  std::map<std::string, std::string> environment;
  bool output_is_terminal = false;
  bool streams_are_terminals = false;

  // Appends, so successive writes run together with nothing between them.
  void WriteStandardOutput(std::string_view bytes) override { output += bytes; }
  void WriteStandardError(std::string_view bytes) override { error += bytes; }
  // A variable set to an empty string is still found; nullopt means the name is absent.
  std::optional<std::string> EnvironmentVariable(const std::string& name) override {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }
  bool StandardOutputIsTerminal() override { return output_is_terminal; }
  bool StandardStreamsAreTerminals() override { return streams_are_terminals; }
};

}  // namespace morvelti::host
