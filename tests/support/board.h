/*
 * Composes the header a test configuration should give, for suites to pass to the directory scan,
 * which reports mismatches as test failures and returns the names found.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "boards.h"
#include "config/config_record.h"
#include "config_text.h"
#include "headers/header_template.h"
#include "temp_dir.h"

namespace morvelti::testing_support {

// The header file bytes a run with ConfigText(base_path) writes.
inline std::string ExpectedHeader(const std::string& base_path,
                                  const std::string& title = "THE TEST BOARD") {
  ConfigRecord config;
  config.values[0] = base_path;
  config.values[1] = title;
  // Code n goes in slot n + 1, after the two texts: 7 becomes "07" in values[8], and 20 fills
  // values[21]. The digits must stay the same as ConfigText's.
  for (int n = 1; n <= 20; ++n)
    config.values[static_cast<std::size_t>(n + 1)] =
        std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  return ComposeHeaderTemplate(config).file_bytes.Copy();
}

// The names of the header files in a directory, sorted, each checked to
// hold the expected bytes.
inline std::vector<std::string> HeaderFiles(const std::filesystem::path& dir,
                                            const std::string& expected) {
  static const std::regex header_name("FL[0-9]{5}\\.ASC", std::regex::icase);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (!std::regex_match(name, header_name)) continue;
    // A mismatch fails the test without ending the scan, so the name is still listed.
    EXPECT_EQ(ReadFile(entry.path()), expected) << entry.path();
    names.push_back(name);
  }
  // Directory iteration has no fixed order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvelti::testing_support
