#pragma once

#include <string>

namespace morvelti::testing_support {

// A MORVELTI.CFG with CR LF line ends: the BasePath, the title and the
// colour codes "01" ... "20".
inline std::string ConfigText(const std::string& base_path,
                              const std::string& title = "THE TEST BOARD") {
  std::string text = base_path + "\r\n" + title + "\r\n";
  for (int n = 1; n <= 20; ++n)
    text += std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)} +
            "\r\n";
  return text;
}

}  // namespace morvelti::testing_support
