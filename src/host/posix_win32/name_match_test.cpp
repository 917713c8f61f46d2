#include "host/posix_win32/name_match.h"

#include <gtest/gtest.h>

#include "host/dos_path.h"
#include "host/posix_win32/dos_names.h"

namespace morvelti::host {
namespace {

using host::DosEntry;

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosNameBytes, ForbiddenAreTheControlBytesAndTheListedOnes) {
  const std::string_view listed = "\"+,:;<=>[]|*?";
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = byte < 0x20 || listed.find(static_cast<char>(byte)) != listed.npos;
    EXPECT_EQ(IsForbiddenNameByte(static_cast<unsigned char>(byte)), expected) << byte;
  }
}

TEST(DosNameBytes, NameStartsAfterTheLastSeparatorOrTheDrive) {
  const struct {
    std::string_view path;
    std::size_t start;
  } cases[] = {
      {"", 0},          {"NAME", 0},           {"C:NAME", 2},     {"C:", 2},
      {"C:\\", 3},      {"\\NAME", 1},         {"/a/b", 3},       {"A\\B/C", 4},
      {"A/B\\C.D", 4},  {"C:\\EZY\\AREA1\\", 13}, {"C:\\EZY\\X:Y", 7}, {"/", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(NameStart(c.path), c.start) << c.path;
}

TEST(NamePatternTest, MatchesByEightDotThreeRules) {
  const MatchCase cases[] = {
      // "*" fills the rest of the base name: FLT alone up to eight bytes.
      {"FLT*.BBS", "FLT.BBS", true},
      {"FLT*.BBS", "FLT1.BBS", true},
      {"FLT*.BBS", "FLTABCDE.BBS", true},
      {"FLT*.BBS", "FL.BBS", false},
      {"FLT*.BBS", "XFLT4.BBS", false},
      // The extension is matched on its own, blanks filling it out.
      {"FLT*.BBS", "FLT3.BB", false},
      {"FLT*.BBS", "FLT3", false},
      {"FLT*.BBS", "FLT3.BBX", false},
      {"FLT*", "FLT3", true},
      {"FLT*", "FLT3.BBS", false},
      {"*.*", "README", true},
      {"*.*", "A.TXT", true},
      // Letters without regard to case, and only ASCII letters.
      {"FLT*.BBS", "flt2.bbs", true},
      {"flt*.bbs", "FlT2.BbS", true},
      {"\x84*.BBS", "\x8E.BBS", false},
      {"FLT_.BBS", "FLT-.BBS", false},
      // "?" matches one character or a filling blank, never two.
      {"FLT?.BBS", "FLT.BBS", true},
      {"FLT?.BBS", "FLT9.BBS", true},
      {"FLT?.BBS", "FLT12.BBS", false},
      {"FLT.B??", "FLT.B", true},
      // Whatever follows "*" in its part is ignored.
      {"F*X.BBS", "FLT.BBS", true},
      {"*Z.B*Q", "ABC.BBS", true},
      // Without wildcards the padded names must be equal.
      {"FLT.BBS", "FLT.BBS", true},
      {"FLT.BBS", "FLT1.BBS", false},
      // A pattern part longer than its width is cut to it.
      {"FLTABCDEF.BBS", "FLTABCDE.BBS", true},
      // Names without an 8.3 form match nothing; "." and ".." are names.
      {"*.*", "LONGNAMES.TXT", false},
      {"*.*", ".", true},
      {"FLT*.BBS", "..", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.matches)
        << "pattern " << c.pattern << ", name " << c.name;
  }
}

struct FilterCase {
  std::uint8_t entry;
  std::uint8_t search;
  bool found;
};

// The listing's one look at a name gives what the 8.3 check and the match
// give together, for names of every shape around the limits of 8 and 3.
TEST(NamePatternTest, OneLookAtANameIsTheCheckAndTheMatchTogether) {
  const char* const patterns[] = {"FLT*.BBS", "*.*", "FLT?.B??", "ABCDEFGH.XYZ", "*", "A*.",
                                  "????????.???", "flt*.b*"};
  const char* const names[] = {
      "FLT1.BBS", "flt1.bbs", "FLT.BBS", "FLTABCDE.BBS", "FLTABCDEF.BBS", "FLT1.BBSX", "FLT1.BB",
      "FLT1.", "FLT1..", "FLT1.B.S", ".BBS", ".", "..", "", "A", "ABCDEFGH", "ABCDEFGHI",
      "ABCDEFGH.XYZ", "abcdefgh.xyz", "ABCDEFGH.XY", "ABCDEFGHXYZ", "FLT 1.BBS", "FLT1.B S",
      "FLT+1.BBS", "FLT1.B*S", "FLT\\1.BBS", "FLT/1.BBS", "FLT1.BBS ", "FLT\x01.BBS",
      "FLT\x84.BBS", "A.", "A.B", "AB.CDEF", "ABCDEFGHIJKLM", "F.L.T", "FLT1.BBS.BAK",
      "A\xFF.\x80"};
  for (const char* pattern : patterns) {
    const NamePattern matcher(pattern);
    for (const char* name : names)
      EXPECT_EQ(matcher.MatchesEightDotThree(name), IsEightDotThree(name) && matcher.Matches(name))
          << pattern << " " << name;
  }
}

TEST(AttributeFilterTest, HiddenSystemDirectoryAndVolumeNeedTheirBits) {
  const FilterCase cases[] = {
      // Ordinary files, read-only and archive or not, are always found.
      {0x00, 0x00, true},
      {0x01, 0x00, true},
      {0x20, 0x00, true},
      {0x21, 0x00, true},
      // Hidden, system and directory each need their bit in the search.
      {0x02, 0x00, false},
      {0x04, 0x00, false},
      {0x10, 0x00, false},
      {0x02, 0x02, true},
      {0x04, 0x04, true},
      {0x10, 0x10, true},
      {0x11, 0x10, true},
      // All of the entry's bits, not just one of them.
      {0x06, 0x02, false},
      {0x16, 0x12, false},
      {0x16, 0x16, true},
      {0x12, 0x37, true},
      // A volume label only with 0x08, and its other bits still count.
      {0x08, 0x00, false},
      {0x08, 0x16, false},
      {0x08, 0x08, true},
      {0x0A, 0x08, false},
      {0x0A, 0x0A, true},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(PassesAttributeFilter(c.entry, c.search), c.found)
        << "entry " << int{c.entry} << ", search " << int{c.search};
  }
}

// The nine entries of a directory that holds five file areas.
std::vector<DosEntry> FileAreaDirectory() {
  using namespace host;
  return {
      {".", kAttrDirectory},          {"..", kAttrDirectory},
      {"FLT.BBS", kAttrArchive},      {"FLT1.BBS", kAttrArchive},
      {"FLTABCDE.BBS", kAttrArchive}, {"flt2.bbs", kAttrArchive},
      {"FLT3.BB", kAttrArchive},      {"XFLT4.BBS", kAttrArchive},
      {"FLT5.BBS", kAttrArchive | kAttrHidden},
      {"FLT6.BBS", kAttrArchive | kAttrReadOnly},
      {"FLT7.BBS", kAttrDirectory},
  };
}

TEST(CountMatchingEntriesTest, OrdinaryFilesOnlyWithAttributeZero) {
  EXPECT_EQ(CountMatchingEntries(FileAreaDirectory(), "FLT*.BBS", 0), 5u);
}

TEST(CountMatchingEntriesTest, SearchAttributeAddsWhatItNames) {
  using namespace host;
  // Hidden adds FLT5; directory adds FLT7 and, with "*.*", "." and "..".
  EXPECT_EQ(CountMatchingEntries(FileAreaDirectory(), "FLT*.BBS", kAttrHidden), 6u);
  EXPECT_EQ(CountMatchingEntries(FileAreaDirectory(), "FLT*.BBS",
                                 kAttrHidden | kAttrDirectory),
            7u);
  EXPECT_EQ(CountMatchingEntries(FileAreaDirectory(), "*.*", kAttrDirectory), 10u);
}

}  // namespace
}  // namespace morvelti::host
