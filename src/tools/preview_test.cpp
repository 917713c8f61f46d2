#include "tools/preview.h"

#include <gtest/gtest.h>

#include <regex>

#include "../tests/support/config_text.h"
#include "host/fake/files.h"
#include "host/fake/process.h"

namespace morvelti::tools {
namespace {

TEST(AttributeSgr, HighDigitIsTheBackgroundLowDigitTheForeground) {
  const std::pair<unsigned char, std::string> cases[] = {
      {0x0E, "\x1b[93;40m"},   // yellow on black
      {0x1F, "\x1b[97;44m"},   // white on blue
      {0x07, "\x1b[37;40m"},   // light grey on black
      {0x41, "\x1b[34;41m"},   // blue on red: PC 1 is ANSI 4, PC 4 is ANSI 1
      {0x36, "\x1b[33;46m"},   // brown on cyan: PC 6 is ANSI 3, PC 3 is ANSI 6
      {0x25, "\x1b[35;42m"},   // magenta on green
      {0x8C, "\x1b[91;100m"},  // light red on dark grey
      {0xF0, "\x1b[30;107m"},  // black on white
  };
  for (const auto& [attribute, sgr] : cases)
    EXPECT_EQ(AttributeSgr(attribute), sgr) << static_cast<int>(attribute);
}

TEST(RenderHeader, ShowsCodesAsCallersSeeThem) {
  const SampleValues samples;
  struct Case {
    std::string bytes;
    std::string colour;
    std::string plain;
  };
  const Case cases[] = {
      // A colour stays in force until the next one, across lines; each line
      // that showed a colour ends with a reset, an empty line shows none.
      {"\x0B" "b0EAB\x0B" "b1fCD\r\n\r\nEF\r\n",
       "\x1b[93;40mAB\x1b[97;44mCD\x1b[0m\n\n\x1b[97;44mEF\x1b[0m\n", "ABCD\n\nEF\n"},
      // Display codes become their samples, code page 437 bytes UTF-8.
      {"\xC4\xCD \x0BZ|\x0B" "3|\x0BT|\x0BP|\x0BO|\x0BI\r\n", "",
       "─═ Sample File Area|42|2048|1536|45|21:30\n"},
      // A colour code without two hexadecimal digits sets no colour and its
      // bytes stay text; so does an unknown code after Ctrl-K.
      {"\x0B" "b9 X\x0B" "bZZ\x0BQ\r\n", "", "9 XZZ♂Q\n"},
      // Ctrl-K at the very end of a line is shown as its glyph.
      {"A\x0B\r\n", "", "A♂\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderHeader(c.bytes, samples, true), c.colour.empty() ? c.plain : c.colour)
        << c.bytes;
    EXPECT_EQ(RenderHeader(c.bytes, samples, false), c.plain) << c.bytes;
  }
}

class Preview : public testing::Test {
 protected:
  int Run(ColourWhen colour = ColourWhen::kAuto) {
    host::DosFiles files(fake, {});
    return StatusCode(RunPreview(files, process, colour));
  }
  host::FakeHostFiles fake;
  host::FakeProcess process;
};

TEST_F(Preview, ColoursOnlyATerminalWithoutNoColourUnlessAskedAndWritesNothing) {
  fake.AddFile("MORVELTI.CFG", testing_support::ConfigText("EZY\\", "NORTH BBS"));
  const std::vector<std::string> names = fake.Names();
  struct Case {
    ColourWhen when;
    bool terminal;
    std::optional<std::string> no_colour;
    bool coloured;
  } cases[] = {
      {ColourWhen::kAuto, true, std::nullopt, true},
      {ColourWhen::kAuto, true, "", true},
      {ColourWhen::kAuto, true, "1", false},
      {ColourWhen::kAuto, false, std::nullopt, false},  // a pipe or a file
      {ColourWhen::kAlways, false, std::nullopt, true},
      {ColourWhen::kAlways, true, "1", true},
      {ColourWhen::kNever, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.when) << " terminal " << c.terminal
                                    << " NO_COLOR " << c.no_colour.value_or("(unset)"));
    process.output.clear();
    process.output_is_terminal = c.terminal;
    process.environment.erase("NO_COLOR");
    if (c.no_colour) process.environment["NO_COLOR"] = *c.no_colour;
    EXPECT_EQ(Run(c.when), 0);
    EXPECT_NE(process.output.find("  NORTH BBS"), std::string::npos) << process.output;
    EXPECT_EQ(process.output.find('\x1b') != std::string::npos, c.coloured) << process.output;
    EXPECT_EQ(process.output.find('\r'), std::string::npos);
  }
  EXPECT_EQ(fake.Names(), names);
  EXPECT_EQ(fake.Count(host::FakeHostFiles::Call::kCreate), 0);
}

TEST_F(Preview, AConfigurationARunCannotReadGivesItsReportOnStandardErrorAlone) {
  fake.AddFile("MORVELTI.CFG", "EZY\\\r\nTITLE\r\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(process.output, "");
  const std::regex expected(
      "morvelti: no preview: a run stops with \"Input past end of file in module MORVELTI at "
      "address [0-9A-F]{4}:[0-9A-F]{4}\"\n"
      "morvelti: cannot read MORVELTI.CFG \\(/MORVELTI.CFG\\): the file ends on line 2, before "
      "value 3\n");
  EXPECT_TRUE(std::regex_match(process.error, expected)) << process.error;
  EXPECT_EQ(fake.OpenHandles(), 0);
}

}  // namespace
}  // namespace morvelti::tools
