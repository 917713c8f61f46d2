#include "headers/header_template.h"

#include <gtest/gtest.h>

#include <optional>

#include "stop/stop.h"

namespace morvelti {
namespace {

ConfigRecord ColourCodes(const std::string& title = "THE BOARD") {
  ConfigRecord config;
  config.values[0] = "C:\\EZY\\";
  config.values[1] = title;
  for (int n = 3; n <= 22; ++n) {
    char code[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
    config.values[static_cast<std::size_t>(n - 1)] = code;
  }
  return config;
}

const std::string kRule1 = "  " + std::string(76, '\xC4');
const std::string kRule2 = "  " + std::string(76, '\xCD');

TEST(HeaderTemplate, ComposesEveryLineByteForByte) {
  HeaderTemplate t = ComposeHeaderTemplate(ColourCodes());
  const std::string expected[12] = {
      "\x0B" "b03" + kRule1,
      " \x0B" "b04  THE BOARD",
      " \x0B" "b05  Current File Area: \x0B" "b06\x0BZ",
      "\x0B" "b07" + kRule1,
      "  \x0B" "b08 Total Files in Area: \x0B" "b09\x0B" "3",
      "  \x0B" "b10 You have: \x0B" "b11\x0BT \x0B" "b12Kb's \x0B" "b13Limit Available for Download Today",
      "  \x0B" "b14 You have: \x0B" "b15\x0BP \x0B" "b16Kb's \x0B" "b17Left",
      "  \x0B" "b18 Time Remaining: \x0B" "b19\x0BO",
      "  \x0B" "b20 Current Time: \x0B" "b21\x0BI",
      "\x0B" "b22" + kRule2,
      "  \x0B" "b05File area headers by MORVELTI",
      "  \x0B" "b08Made for EZYCOM bulletin-board systems",
  };
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.lines[i], expected[i]) << "H" << i + 1;
  EXPECT_EQ(t.lines[0].size(), 82u);

  std::string file;
  const int order[18] = {1, 2, 0, 3, 0, 4, 0, 5, 0, 6, 7, 8, 0, 9, 0, 10, 11, 12};
  for (int h : order) file += (h ? expected[h - 1] : "") + "\r\n";
  EXPECT_EQ(t.file_bytes, file);
}

TEST(HeaderTemplate, ValuesStandAsTheyAre) {
  ConfigRecord config = ColourCodes(std::string(120, 'T'));
  config.values[2] = "";                  // value 3
  config.values[3] = std::string(90, 'x');  // value 4
  HeaderTemplate t = ComposeHeaderTemplate(config);
  EXPECT_EQ(t.lines[0], "\x0B" "b" + kRule1);
  EXPECT_EQ(t.lines[1], " \x0B" "b" + std::string(90, 'x') + "  " + std::string(120, 'T'));
  EXPECT_EQ(ComposeHeaderTemplate(config).file_bytes, t.file_bytes);
}

TEST(HeaderTemplate, LineBeyondTheTextLimitIsAnIllegalFunctionCall) {
  ConfigRecord config = ColourCodes(std::string(32767 - 7, 'T'));
  EXPECT_NO_THROW(ComposeHeaderTemplate(config));  // H2 is exactly 32767 bytes
  config.values[1] += "T";
  if (std::optional<Stop> stop = StopOf([&] {
        ComposeHeaderTemplate(config);
        FAIL() << "composed a line beyond the limit";
      })) {
    EXPECT_EQ(stop->code, kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace morvelti
