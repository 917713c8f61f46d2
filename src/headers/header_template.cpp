#include "headers/header_template.h"

#include <initializer_list>
#include <string_view>

#include "stop/compose_text.h"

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

const std::string kSingleRule = "  " + std::string(76, '\xC4');
const std::string kDoubleRule = "  " + std::string(76, '\xCD');

}  // namespace

HeaderTemplate ComposeHeaderTemplate(const ConfigRecord& c) {
  auto v = [&c](int n) -> std::string_view { return c.value(n); };
  const std::string_view p = kColourPrefix;
  HeaderTemplate t;
  t.lines = {
      ComposeText({p, v(3), kSingleRule}),
      ComposeText({" ", p, v(4), "  ", v(2)}),
      ComposeText({" ", p, v(5), kCurrentFileArea, p, v(6), kCodeZ}),
      ComposeText({p, v(7), kSingleRule}),
      ComposeText({"  ", p, v(8), kTotalFiles, p, v(9), kCode3}),
      ComposeText({"  ", p, v(10), kYouHave, p, v(11), kCodeT, " ", p, v(12), kKbs,
               p, v(13), kLimitToday}),
      ComposeText({"  ", p, v(14), kYouHave, p, v(15), kCodeP, " ", p, v(16), kKbs,
               p, v(17), kLeft}),
      ComposeText({"  ", p, v(18), kTimeRemaining, p, v(19), kCodeO}),
      ComposeText({"  ", p, v(20), kCurrentTime, p, v(21), kCodeI}),
      ComposeText({p, v(22), kDoubleRule}),
      ComposeText({"  ", p, kCreditColourOne, kCreditOne}),
      ComposeText({"  ", p, kCreditColourTwo, kCreditTwo}),
  };

  // Line n of the file is H(order[n]); 0 is an empty line.
  constexpr int kOrder[18] = {1, 2, 0, 3, 0, 4, 0, 5, 0, 6, 7, 8, 0, 9, 0, 10, 11, 12};
  for (int h : kOrder) {
    if (h != 0) t.file_bytes += t.lines[static_cast<std::size_t>(h - 1)];
    t.file_bytes += kLineEnd;
  }
  return t;
}

}  // namespace morvelti
