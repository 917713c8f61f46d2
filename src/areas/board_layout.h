#pragma once

// The board's layout as a run sees it: area directories BasePath + "AREA1"
// ... "AREA10", of which the first six get header files, one for each file
// area, a file that matches FLT*.BBS, in the area directory.

#include <string_view>

namespace morvelti {

// The area scan probes area directories 1 to kLastArea.
inline constexpr int kLastArea = 10;
// The area passes write in area directories 1 to kLastPass at most.
inline constexpr int kLastPass = 6;
static_assert(kLastPass <= kLastArea);

// An area directory's name: the prefix, then the area's number in decimal.
inline constexpr std::string_view kAreaPrefix = "AREA";
// The files of an area directory that are its file areas.
inline constexpr std::string_view kFileAreaPattern = "FLT*.BBS";

namespace board_layout_internal {

static_assert(kLastArea <= 99, "an area's number takes at most two digits");

// "1" ... "10", each by its area's number, made once.
struct AreaNumbers {
  char digits[kLastArea + 1][3] = {};
  constexpr AreaNumbers() {
    for (int area = 1; area <= kLastArea; ++area) {
      char* text = digits[area];
      if (area >= 10) *text++ = static_cast<char>('0' + area / 10);
      *text = static_cast<char>('0' + area % 10);
    }
  }
};
inline constexpr AreaNumbers kAreaNumbers{};

}  // namespace board_layout_internal

// The number of area directory `area` (1 to kLastArea) as its name ends:
// kAreaPrefix followed by this is the directory's name.
constexpr std::string_view AreaNumber(int area) {
  return board_layout_internal::kAreaNumbers.digits[area];
}

// The last area pass of a run whose area scan came to `area_count`: pass 1
// always, even when no area directory counted, then one for each further
// area directory counted, up to kLastPass.
constexpr int LastPass(int area_count) {
  return area_count < 1 ? 1 : area_count > kLastPass ? kLastPass : area_count;
}

}  // namespace morvelti
