#pragma once

#include <string>
#include <string_view>

namespace morvelti {

// The extension of every header file name.
inline constexpr std::string_view kHeaderFileExtension = "ASC";

// The two characters that name the header files of indexes 10 and up. Each
// is "0" to "9" or ":", the character after "9".
struct TwoDigitCounter {
  char tens = '0';
  char units = '0';

  // After a header file is written, when more follow in the pass: units up
  // by one, carrying into tens when units reaches ":".
  void Advance();
  // What HeaderFileName does to the counter before it makes the name of
  // index `index`: "10" at index 10, a tens ":" turned into "1". Doing it
  // twice changes nothing more.
  void PrepareFor(int index);
};

// The header file name of file area `index` (1-based) in pass `pass` (1 to
// 6): "FL", five characters, ".ASC". Sets the counter to "10" at index 10
// and turns a tens ":" into "1" before the name is made, so above 100 the
// names go round "11" ... "99", "10" again.
std::string HeaderFileName(int pass, int index, TwoDigitCounter& counter);

}  // namespace morvelti
