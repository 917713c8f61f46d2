#include "headers/header_file_name.h"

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

std::string HeaderFileName(int pass, int index, TwoDigitCounter& counter) {
  if (index == 10) counter = TwoDigitCounter{'1', '0'};
  if (counter.tens == kAfterNine) counter.tens = '1';

  std::string name(kNamePrefix);
  if (index == 100) {
    name += Digit(pass);
    name += "00";
  } else {
    name += Digit(pass - 1);
    if (index >= 1 && index <= 9) {
      name += '0';
      name += Digit(index);
    } else {
      name += counter.tens;
      name += counter.units;
    }
  }
  name += '.';
  name += kHeaderFileExtension;
  return name;
}

}  // namespace morvelti
