/*
 * Checks the composed header bytes against lines written out by hand, then at the text length
 * limit and in a host memory of limited size. ColourCodes supplies a configuration whose values
 * name their own numbers, so a value put in the wrong place shows up in the text. ComposedLines
 * splits the result and drops the empty lines, which is why the layout with its empty lines is
 * compared separately, as one string.
 */
#include "headers/header_template.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/fake/text_memory.h"
#include "stop/stop.h"

namespace morvelti {
namespace {

// Value n is held in values[n - 1]. Values 3 to 22 are their own number in two digits, so value 7
// is "07" and a header line starting with "b07" must have used it. Value 1 does not appear in the
// header.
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

// The two blanks belong to the rule piece itself, which makes it 78 bytes long.
const std::string kRule1 = "  " + std::string(76, '\xC4');
const std::string kRule2 = "  " + std::string(76, '\xCD');

// H1 to H12: the lines of a header file that are not empty.
std::vector<std::string> ComposedLines(const HeaderTemplate& t) {
  // A tail without CR LF ends the loop and is not returned, so a last line that lost its line end
  // makes the count of lines come out short.
  std::vector<std::string> lines;
  const std::string bytes = t.file_bytes.Copy();
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    if (end > at) lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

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
  const std::vector<std::string> lines = ComposedLines(t);
  ASSERT_EQ(lines.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(lines[i], expected[i]) << "H" << i + 1;
  // Two bytes of colour prefix, two of value 3 and 78 of rule make 82.
  EXPECT_EQ(lines[0].size(), 82u);

  std::string file;
  // Numbers 1 to 12 pick a line from expected, and 0 stands for an empty line, which still gets
  // its CR LF.
  const int order[18] = {1, 2, 0, 3, 0, 4, 0, 5, 0, 6, 7, 8, 0, 9, 0, 10, 11, 12};
  for (int h : order) file += (h ? expected[h - 1] : "") + "\r\n";
  EXPECT_EQ(t.file_bytes.Copy(), file);
}

TEST(HeaderTemplate, ValuesStandAsTheyAre) {
  // Values are neither padded nor cut to two characters: an empty one leaves the bare colour
  // prefix, and a long one pushes the rest of its line along.
  ConfigRecord config = ColourCodes(std::string(120, 'T'));
  config.values[2] = "";                  // value 3
  config.values[3] = std::string(90, 'x');  // value 4
  HeaderTemplate t = ComposeHeaderTemplate(config);
  const std::vector<std::string> lines = ComposedLines(t);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "\x0B" "b" + kRule1);
  EXPECT_EQ(lines[1], " \x0B" "b" + std::string(90, 'x') + "  " + std::string(120, 'T'));
  EXPECT_EQ(ComposeHeaderTemplate(config).file_bytes.Copy(), t.file_bytes.Copy());
}

TEST(HeaderTemplate, LineBeyondTheTextLimitIsAnIllegalFunctionCall) {
  // Besides the title, H2 has 7 bytes: one blank, the two-byte prefix, "04" and two blanks. A
  // title of 32760 therefore just fits, and one byte more must stop the run.
  ConfigRecord config = ColourCodes(std::string(32767 - 7, 'T'));
  EXPECT_NO_THROW(ComposeHeaderTemplate(config));  // H2 is exactly 32767 bytes
  config.values[1] = std::string(32767 - 6, 'T');
  if (std::optional<Stop> stop = StopOf([&] {
        ComposeHeaderTemplate(config);
        FAIL() << "composed a line beyond the limit";
      })) {
    EXPECT_EQ(stop->code, kIllegalFunctionCall);
  }
}

// As on DOS: the values in one host memory, the header in another. The
// header is the same, laid down once after what the memory held, and the
// memory holds nothing else; a memory too small for it ends the run with
// "Out of string space" and is left as it was.
TEST(HeaderTemplate, ComposedIntoAHostMemoryOnce) {
  ConfigRecord own = ColourCodes(std::string(3000, 'T'));
  own.values[9] = std::string(700, 'c');
  const std::string expected = ComposeHeaderTemplate(own).file_bytes.Copy();

  host::FakeTextMemory values(1 << 16);
  ConfigRecord held;
  // The values are copied into a memory of their own, so composing has to read from one host
  // memory while it writes to another.
  for (std::size_t n = 0; n < held.values.size(); ++n) {
    TextBuilder builder(&values);
    builder.AddText(own.values[n]);
    held.values[n] = builder.Finish();
  }
  host::FakeTextMemory header(1 << 16);
  header.Append("old", 3);
  HeaderTemplate t = ComposeHeaderTemplate(held, &header);
  EXPECT_EQ(t.file_bytes.memory(), &header);
  EXPECT_EQ(t.file_bytes.Copy(), expected);
  EXPECT_EQ(header.bytes(), "old" + expected);
  // A line built apart in this memory and then copied would raise the peak above the final size,
  // even if the bytes came out right.
  EXPECT_EQ(header.most(), 3 + expected.size()) << "the header is laid down once";

  // One byte less than "old" and the header need together, so the smallest possible shortage must
  // already stop the run.
  host::FakeTextMemory small(3 + expected.size() - 1);
  small.Append("old", 3);
  if (std::optional<Stop> stop = StopOf([&] {
        ComposeHeaderTemplate(held, &small);
        FAIL() << "composed a header beyond the memory";
      })) {
    EXPECT_EQ(stop->code, kOutOfStringSpace);
  }
  EXPECT_EQ(small.bytes(), "old");
}

}  // namespace
}  // namespace morvelti
