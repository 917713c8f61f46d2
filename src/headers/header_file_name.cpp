/*
 * Spells a header file name from the pass digit and two more characters. Indexes 1 to 9 and 100
 * are spelled from the index alone; others take the counter, which the caller must advance between
 * names.
 */
#include "headers/header_file_name.h"

#include <algorithm>

namespace morvelti {

namespace {

constexpr char kAfterNine = ':';
constexpr std::string_view kNamePrefix = "FL00";

char Digit(int value) { return static_cast<char>('0' + value); }

}  // namespace

void TwoDigitCounter::Advance() {
  if (units < kAfterNine) ++units;
  if (units == kAfterNine) {
    ++tens;
    units = '0';
  }
}

void TwoDigitCounter::PrepareFor(int index) {
  if (index == 10) *this = TwoDigitCounter{'1', '0'};
  // Advance leaves ":0" after "99". At index 100 this line makes it "10", so index 101 gets "11".
  if (tens == kAfterNine) tens = '1';
}

std::string HeaderFileName(int pass, int index, TwoDigitCounter& counter) {
  counter.PrepareFor(index);

  // "FL00", three characters, ".ASC": made in place, one string at the end.
  char name[kNamePrefix.size() + 3 + 1 + kHeaderFileExtension.size()];
  char* out = std::copy(kNamePrefix.begin(), kNamePrefix.end(), name);
  // Index 100 carries into the pass digit: in pass 2, FL00199 is followed by FL00200.
  if (index == 100) {
    *out++ = Digit(pass);
    *out++ = '0';
    *out++ = '0';
  } else {
    *out++ = Digit(pass - 1);
    if (index >= 1 && index <= 9) {
      *out++ = '0';
      *out++ = Digit(index);
    } else {
      *out++ = counter.tens;
      *out++ = counter.units;
    }
  }
  *out++ = '.';
  out = std::copy(kHeaderFileExtension.begin(), kHeaderFileExtension.end(), out);
  return std::string(name, static_cast<std::size_t>(out - name));
}

}  // namespace morvelti
