#include "host/posix_win32/text_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace morvelti::host {
namespace {

// Against std::set, through growth, erasure, insertion again and clearing:
// texts that share their last 16 bytes and their size, texts that differ
// only there, an empty text, and a text that is a prefix of another.
TEST(TextSetTest, AnswersAsAnOrderedSetThroughGrowthErasureAndClearing) {
  TextSet set;
  std::set<std::string> model;
  std::vector<std::string> texts = {"", "A", "AB"};
  for (int i = 0; i < 300; ++i) {
    const std::string digits = std::to_string(i);
    texts.push_back("/board/AREA1/FL" + std::string(5 - digits.size(), '0') + digits + ".ASC");
    // The same last 16 bytes and size, different earlier bytes.
    texts.push_back(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26) +
                    "-directory/name-that-is-shared");
  }
  for (int round = 0; round < 3; ++round) {
    std::size_t next_place = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto [place, added] = set.Insert(texts[i]);
      EXPECT_TRUE(added) << texts[i];
      EXPECT_EQ(place, next_place++) << texts[i];
      model.insert(texts[i]);
    }
    for (std::size_t i = 0; i < texts.size(); i += 3) {
      set.Erase(texts[i]);
      model.erase(texts[i]);
    }
    set.Erase("not there");
    for (const std::string& text : texts) EXPECT_EQ(set.Contains(text), model.count(text) == 1);
    EXPECT_FALSE(set.Contains("/board/AREA1/FL00001.AS"));
    // Again: a present text keeps its place and was there; an erased one
    // takes its place again.
    for (std::size_t i = 0; i < 6; ++i) {
      const auto [place, added] = set.Insert(texts[i]);
      EXPECT_EQ(place, i);
      EXPECT_EQ(added, i % 3 == 0) << texts[i];
      model.insert(texts[i]);
    }
    set.Clear();
    model.clear();
    for (const std::string& text : texts) EXPECT_FALSE(set.Contains(text)) << text;
  }
}

}  // namespace
}  // namespace morvelti::host
