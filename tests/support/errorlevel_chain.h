#pragma once

#include <string>

namespace morvelti::testing_support {

// The lines of a DOS batch file that put the ERRORLEVEL of the command
// before them into `file`, as a number; they end in LF, and the caller gives
// them DOS's CR LF. "IF ERRORLEVEL n" holds for n and above, so the chain
// descends; a plain "IF ERRORLEVEL n ECHO n> FILE" would not do, as
// DOSBox's shell makes the file even when the condition is false.
inline std::string ErrorlevelChain(const std::string& file) {
  std::string lines;
  for (int i = 255; i >= 1; --i)
    lines += "IF ERRORLEVEL " + std::to_string(i) + " GOTO E" + std::to_string(i) + "\n";
  lines += "ECHO 0> " + file + "\nGOTO END\n";
  for (int i = 255; i >= 1; --i)
    lines += ":E" + std::to_string(i) + "\nECHO " + std::to_string(i) + "> " + file + "\nGOTO END\n";
  return lines + ":END\n";
}

}  // namespace morvelti::testing_support
