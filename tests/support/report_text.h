#pragma once

#include <regex>
#include <string>
#include <vector>

namespace morvelti::testing_support {

// Output with each failure report's address, checked for its SSSS:OOOO
// form, replaced by the placeholder "SSSS:OOOO".
inline std::string WithoutAddress(const std::string& output) {
  static const std::regex address(" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  return std::regex_replace(output, address, " at address SSSS:OOOO\r\n");
}

// "FL" + the five-digit numbers of file areas first..last of pass `pass` + ".ASC".
inline std::vector<std::string> HeaderNames(int pass, int first, int last) {
  std::vector<std::string> names;
  for (int n = first; n <= last; ++n) {
    std::string digits = std::to_string((pass - 1) * 100 + n);
    names.push_back("FL" + std::string(5 - digits.size(), '0') + digits + ".ASC");
  }
  return names;
}

}  // namespace morvelti::testing_support
