/*
 * Checks header file names over whole passes, since a name can depend on the counter's earlier
 * steps and not just on the index. PassNames calls HeaderFileName and Advance in turn from index
 * 1, and the tests compare its list with fixed names or with names worked out by arithmetic. The
 * counter belongs to the test, so its state carries over from one pass to the next.
 */
#include "headers/header_file_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace morvelti {
namespace {

TEST(TwoDigitCounterTest, AdvancesUnitsAndCarriesIntoTens) {
  TwoDigitCounter counter{'1', '8'};
  counter.Advance();
  EXPECT_EQ(counter.tens, '1');
  EXPECT_EQ(counter.units, '9');
  counter.Advance();
  EXPECT_EQ(counter.tens, '2');
  EXPECT_EQ(counter.units, '0');
  // Tens has no carry of its own: "99" becomes ":0" here and stays so until PrepareFor changes it.
  counter = {'9', '9'};
  counter.Advance();
  EXPECT_EQ(counter.tens, ':');
  EXPECT_EQ(counter.units, '0');
}

// The names of one pass of `count` file areas, with the counter driven as
// the pass drives it: advanced after every index but the last.
std::vector<std::string> PassNames(int pass, int count, TwoDigitCounter& counter) {
  std::vector<std::string> names;
  for (int index = 1; index <= count; ++index) {
    names.push_back(HeaderFileName(pass, index, counter));
    if (index < count) counter.Advance();
  }
  return names;
}

struct NameCase {
  int index;
  const char* pass1;
  const char* pass2;
  const char* pass6;
};

TEST(HeaderFileNameTest, NamesFileAreasByPassAndIndex) {
  const NameCase cases[] = {
      {1, "FL00001.ASC", "FL00101.ASC", "FL00501.ASC"},
      {9, "FL00009.ASC", "FL00109.ASC", "FL00509.ASC"},
      {10, "FL00010.ASC", "FL00110.ASC", "FL00510.ASC"},
      {12, "FL00012.ASC", "FL00112.ASC", "FL00512.ASC"},
      {99, "FL00099.ASC", "FL00199.ASC", "FL00599.ASC"},
      {100, "FL00100.ASC", "FL00200.ASC", "FL00600.ASC"},
      {101, "FL00011.ASC", "FL00111.ASC", "FL00511.ASC"},
      {190, "FL00010.ASC", "FL00110.ASC", "FL00510.ASC"},
      {191, "FL00011.ASC", "FL00111.ASC", "FL00511.ASC"},
  };
  // One counter through all three passes, as a run uses it.
  TwoDigitCounter counter;
  // Pass 1 ends at index 191 with the counter at "11", and pass 2 starts from there. The names
  // don't show it: indexes 1 to 9 ignore the counter and index 10 resets it.
  std::vector<std::string> pass1 = PassNames(1, 191, counter);
  std::vector<std::string> pass2 = PassNames(2, 191, counter);
  std::vector<std::string> pass6 = PassNames(6, 191, counter);
  for (const NameCase& c : cases) {
    std::size_t at = static_cast<std::size_t>(c.index - 1);
    EXPECT_EQ(pass1[at], c.pass1) << "index " << c.index;
    EXPECT_EQ(pass2[at], c.pass2) << "index " << c.index;
    EXPECT_EQ(pass6[at], c.pass6) << "index " << c.index;
  }
}

TEST(HeaderFileNameTest, IndexesUpToAHundredAreTheFileAreaNumber) {
  TwoDigitCounter counter{':', '7'};  // left over from an earlier pass
  for (int pass = 1; pass <= 6; ++pass) {
    std::vector<std::string> names = PassNames(pass, 100, counter);
    for (int index = 1; index <= 100; ++index) {
      char expected[16];
      // Index 100 must run on from 99 as a number: pass 6 gives 5 * 100 + 100, so FL00600.ASC.
      std::snprintf(expected, sizeof expected, "FL%05d.ASC",
                    (pass - 1) * 100 + index);
      EXPECT_EQ(names[static_cast<std::size_t>(index - 1)], expected);
    }
  }
}

TEST(HeaderFileNameTest, AboveAHundredTheCounterGoesRoundTenToNinetyNine) {
  TwoDigitCounter counter;
  std::vector<std::string> names = PassNames(3, 400, counter);
  for (int index = 101; index <= 400; ++index) {
    char expected[16];
    // The cycle is 90 names long. Index 101 gives 10 + 91 % 90 = 11, index 189 gives 99, and index
    // 190 is back at 10.
    std::snprintf(expected, sizeof expected, "FL002%02d.ASC",
                  10 + (index - 10) % 90);
    EXPECT_EQ(names[static_cast<std::size_t>(index - 1)], expected)
        << "index " << index;
  }
}

}  // namespace
}  // namespace morvelti
