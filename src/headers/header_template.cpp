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

// The literal pieces of the header lines.
enum Literal : std::uint8_t {
  kBlank, kTwoBlanks, kPrefix, kZ, k3, kT, kP, kO, kI, kFileArea, kFiles, kHave, kKb, kLimit,
  kLeftWord, kRemaining, kTime, kColourOne, kOne, kColourTwo, kTwo,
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
constexpr std::uint8_t L(Literal literal) { return static_cast<std::uint8_t>(0x40 + literal); }
constexpr std::uint8_t kSingleRule = 0x80;
constexpr std::uint8_t kDoubleRule = 0x81;
constexpr std::uint8_t kColour = L(kPrefix);

// The eighteen lines of a header file, H1 to H12 and the empty ones.
constexpr std::uint8_t kHeader[] = {
    kColour, 3, kSingleRule, kEnd,  // H1
    L(kBlank), kColour, 4, L(kTwoBlanks), 2, kEnd,  // H2
    kEnd,
    L(kBlank), kColour, 5, L(kFileArea), kColour, 6, L(kZ), kEnd,  // H3
    kEnd,
    kColour, 7, kSingleRule, kEnd,  // H4
    kEnd,
    L(kTwoBlanks), kColour, 8, L(kFiles), kColour, 9, L(k3), kEnd,  // H5
    kEnd,
    L(kTwoBlanks), kColour, 10, L(kHave), kColour, 11, L(kT), L(kBlank), kColour, 12, L(kKb),
    kColour, 13, L(kLimit), kEnd,  // H6
    L(kTwoBlanks), kColour, 14, L(kHave), kColour, 15, L(kP), L(kBlank), kColour, 16, L(kKb),
    kColour, 17, L(kLeftWord), kEnd,  // H7
    L(kTwoBlanks), kColour, 18, L(kRemaining), kColour, 19, L(kO), kEnd,  // H8
    kEnd,
    L(kTwoBlanks), kColour, 20, L(kTime), kColour, 21, L(kI), kEnd,  // H9
    kEnd,
    kColour, 22, kDoubleRule, kEnd,  // H10
    L(kTwoBlanks), kColour, L(kColourOne), L(kOne), kEnd,  // H11
    L(kTwoBlanks), kColour, L(kColourTwo), L(kTwo), kEnd,  // H12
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
    if (piece >= L(kBlank) && piece < kSingleRule) size = kLiterals[piece - L(kBlank)].size();
    if (piece < L(kBlank)) size = config.value(piece).size();
    // A line that would grow beyond the text limit stops the run with 5.
    if (size > kMaxTextLength - line_length) StopWithError(kIllegalFunctionCall);
    line_length += size;
    if (piece < L(kBlank)) {
      bytes.AddText(config.value(piece));
    } else if (piece < kSingleRule) {
      bytes.Add(kLiterals[piece - L(kBlank)]);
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
