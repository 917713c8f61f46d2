#include "headers/header_template.h"

#include <cstdint>
#include <string_view>

#include "stop/compose_text.h"
#include "stop/stop.h"

namespace morvelti {

namespace {

constexpr std::string_view kColourPrefix = "\x0B" "b";
constexpr std::string_view kCodeZ = "\x0B" "Z";
constexpr std::string_view kCode3 = "\x0B" "3";
constexpr std::string_view kCodeT = "\x0B" "T";
constexpr std::string_view kCodeP = "\x0B" "P";
constexpr std::string_view kCodeO = "\x0B" "O";
constexpr std::string_view kCodeI = "\x0B" "I";
constexpr std::string_view kCurrentFileArea = "  Current File Area: ";
constexpr std::string_view kTotalFiles = " Total Files in Area: ";
constexpr std::string_view kYouHave = " You have: ";
constexpr std::string_view kKbs = "Kb's ";
constexpr std::string_view kLimitToday = "Limit Available for Download Today";
constexpr std::string_view kLeft = "Left";
constexpr std::string_view kTimeRemaining = " Time Remaining: ";
constexpr std::string_view kCurrentTime = " Current Time: ";
constexpr std::string_view kCreditColourOne = "05";
constexpr std::string_view kCreditOne = "File area headers by MORVELTI";
constexpr std::string_view kCreditColourTwo = "08";
constexpr std::string_view kCreditTwo = "Made for EZYCOM bulletin-board systems";
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::size_t kRuleLength = 76;
constexpr char kSingleLine = '\xC4';
constexpr char kDoubleLine = '\xCD';

// The literal pieces of the header lines, in the order of kLiterals: the
// blanks, the colour prefix, the board's display codes (the file area's
// name, its number of files, the download limit and what is left of it,
// the time left, the clock), the labels and the two credit lines.
enum LiteralPiece : std::uint8_t {
  kOneBlank, kTwoBlanks, kColourCodePrefix,
  kAreaNameCode, kFileCountCode, kDownloadLimitCode, kDownloadLeftCode, kTimeLeftCode, kClockCode,
  kCurrentFileAreaLabel, kTotalFilesLabel, kYouHaveLabel, kKbsLabel, kLimitTodayLabel, kLeftLabel,
  kTimeRemainingLabel, kCurrentTimeLabel,
  kFirstCreditColour, kFirstCredit, kSecondCreditColour, kSecondCredit,
};
constexpr std::string_view kLiterals[] = {
    " ", "  ", kColourPrefix, kCodeZ, kCode3, kCodeT, kCodeP, kCodeO, kCodeI, kCurrentFileArea,
    kTotalFiles, kYouHave, kKbs, kLimitToday, kLeft, kTimeRemaining, kCurrentTime,
    kCreditColourOne, kCreditOne, kCreditColourTwo, kCreditTwo,
};

// A piece of a header line, one byte each: 0 ends the line, 1 to 22 is
// that configuration value, 40h + n literal piece n, 80h and 81h two
// blanks and a single or a double rule. A table this small keeps the DOS
// program's image small.
constexpr std::uint8_t kEnd = 0;
constexpr std::uint8_t LiteralByte(LiteralPiece piece) {
  return static_cast<std::uint8_t>(0x40 + piece);
}
constexpr std::uint8_t kSingleRule = 0x80;
constexpr std::uint8_t kDoubleRule = 0x81;
constexpr std::uint8_t kColour = LiteralByte(kColourCodePrefix);

// The eighteen lines of a header file, H1 to H12 and the empty ones.
constexpr std::uint8_t kBlank = LiteralByte(kOneBlank);
constexpr std::uint8_t kIndent = LiteralByte(kTwoBlanks);
constexpr std::uint8_t kHeader[] = {
    kColour, 3, kSingleRule, kEnd,  // H1
    kBlank, kColour, 4, kIndent, 2, kEnd,  // H2
    kEnd,
    kBlank, kColour, 5, LiteralByte(kCurrentFileAreaLabel),
    kColour, 6, LiteralByte(kAreaNameCode), kEnd,  // H3
    kEnd,
    kColour, 7, kSingleRule, kEnd,  // H4
    kEnd,
    kIndent, kColour, 8, LiteralByte(kTotalFilesLabel),
    kColour, 9, LiteralByte(kFileCountCode), kEnd,  // H5
    kEnd,
    kIndent, kColour, 10, LiteralByte(kYouHaveLabel),
    kColour, 11, LiteralByte(kDownloadLimitCode), kBlank,
    kColour, 12, LiteralByte(kKbsLabel),
    kColour, 13, LiteralByte(kLimitTodayLabel), kEnd,  // H6
    kIndent, kColour, 14, LiteralByte(kYouHaveLabel),
    kColour, 15, LiteralByte(kDownloadLeftCode), kBlank,
    kColour, 16, LiteralByte(kKbsLabel),
    kColour, 17, LiteralByte(kLeftLabel), kEnd,  // H7
    kIndent, kColour, 18, LiteralByte(kTimeRemainingLabel),
    kColour, 19, LiteralByte(kTimeLeftCode), kEnd,  // H8
    kEnd,
    kIndent, kColour, 20, LiteralByte(kCurrentTimeLabel),
    kColour, 21, LiteralByte(kClockCode), kEnd,  // H9
    kEnd,
    kColour, 22, kDoubleRule, kEnd,  // H10
    kIndent, kColour, LiteralByte(kFirstCreditColour), LiteralByte(kFirstCredit), kEnd,  // H11
    kIndent, kColour, LiteralByte(kSecondCreditColour), LiteralByte(kSecondCredit), kEnd,  // H12
};

}  // namespace

// The pieces go straight into the one text of the header file's bytes: no
// line is composed apart and then copied.
HeaderTemplate ComposeHeaderTemplate(const ConfigRecord& config, host::TextMemory* texts) {
  TextBuilder bytes(texts);
  std::size_t line_length = 0;
  for (std::uint8_t piece : kHeader) {
    if (piece == kEnd) {
      bytes.Add(kLineEnd);
      line_length = 0;
      continue;
    }
    std::size_t size = 2 + kRuleLength;
    if (piece >= kBlank && piece < kSingleRule) size = kLiterals[piece - kBlank].size();
    if (piece < kBlank) size = config.value(piece).size();
    // A line that would grow beyond the text limit stops the run with 5.
    if (size > kMaxTextLength - line_length) StopWithError(kIllegalFunctionCall);
    line_length += size;
    if (piece < kBlank) {
      bytes.AddText(config.value(piece));
    } else if (piece < kSingleRule) {
      bytes.Add(kLiterals[piece - kBlank]);
    } else {
      bytes.Add(kLiterals[kTwoBlanks]);
      bytes.AddRepeated(piece == kSingleRule ? kSingleLine : kDoubleLine, kRuleLength);
    }
  }
  HeaderTemplate t;
  t.file_bytes = bytes.Finish();
  return t;
}

}  // namespace morvelti
