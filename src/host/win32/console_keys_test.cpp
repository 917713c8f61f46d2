/*
 * Feeds made-up console key events to ConsoleKeys and checks what TakePause and TakeKey give back.
 * Each test, or each table row, starts with an empty queue, so no state passes between them.
 * Events go in through Add, mostly by way of Press, and the results show both how an event was
 * sorted and which waiting keystroke a pause lets through. The later tests depend on the order of
 * the presses, as a pause remembers how many keystrokes stood before it.
 */
#include "host/win32/console_keys.h"

#include <gtest/gtest.h>

namespace morvelti::host {
namespace {

// Bits of the console's control-key state. The two Ctrl bits are the ones that turn Num Lock into
// a pause key; the other two must not.
constexpr std::uint32_t kLeftCtrl = 0x0008;
constexpr std::uint32_t kRightCtrl = 0x0004;
constexpr std::uint32_t kLeftAlt = 0x0002;
constexpr std::uint32_t kNumLockOn = 0x0020;

// Sends the release as well, as a real console does. Add drops it, so one Press leaves at most one
// entry in the queue.
void Press(ConsoleKeys& keys, std::uint16_t virtual_key, std::uint32_t control_keys = 0) {
  keys.Add(true, virtual_key, control_keys);
  keys.Add(false, virtual_key, control_keys);
}

TEST(ConsoleKeysTest, SortsKeyEventsIntoKeystrokesPausesAndNothing) {
  enum class Is { kKeystroke, kPause, kNothing };
  struct Case {
    const char* name;
    bool key_down;
    std::uint16_t virtual_key;
    std::uint32_t control_keys;
    Is expected;
  };
  const Case cases[] = {
      {"A", true, 0x41, 0, Is::kKeystroke},
      {"Enter", true, 0x0D, 0, Is::kKeystroke},
      {"Esc", true, 0x1B, 0, Is::kKeystroke},
      {"F1", true, 0x70, 0, Is::kKeystroke},
      {"Ctrl+C", true, 0x43, kLeftCtrl, Is::kKeystroke},
      {"a character without a key", true, 0x00, 0, Is::kKeystroke},
      {"A released", false, 0x41, 0, Is::kNothing},
      {"Shift", true, 0x10, 0, Is::kNothing},
      {"Ctrl", true, 0x11, kLeftCtrl, Is::kNothing},
      {"Alt", true, 0x12, kLeftAlt, Is::kNothing},
      {"left Shift", true, 0xA0, 0, Is::kNothing},
      {"right Ctrl", true, 0xA3, kRightCtrl, Is::kNothing},
      {"right Alt", true, 0xA5, 0, Is::kNothing},
      {"Caps Lock", true, 0x14, 0, Is::kNothing},
      {"Num Lock", true, 0x90, kNumLockOn, Is::kNothing},
      {"Alt+Num Lock", true, 0x90, kLeftAlt, Is::kNothing},
      {"Scroll Lock", true, 0x91, 0, Is::kNothing},
      {"Insert", true, 0x2D, 0, Is::kNothing},
      {"Windows", true, 0x5B, 0, Is::kNothing},
      {"Ctrl+Break", true, 0x03, kRightCtrl, Is::kNothing},
      {"Pause", true, 0x13, 0, Is::kPause},
      {"Ctrl+Num Lock", true, 0x90, kLeftCtrl | kNumLockOn, Is::kPause},
      {"right Ctrl+Num Lock", true, 0x90, kRightCtrl, Is::kPause},
      {"Pause released", false, 0x13, 0, Is::kNothing},
  };
  for (const Case& c : cases) {
    ConsoleKeys keys;
    keys.Add(c.key_down, c.virtual_key, c.control_keys);
    const bool pause = keys.TakePause();
    // With the pause ended, TakeKey searches from the front again, so an entry stored besides the
    // pause would be found.
    if (pause) keys.EndPause();
    const bool keystroke = keys.TakeKey();
    EXPECT_EQ(pause, c.expected == Is::kPause) << c.name;
    EXPECT_EQ(keystroke, c.expected == Is::kKeystroke) << c.name;
  }
}

// Taking the pause notes one keystroke before it, A, and Shift adds no entry. TakeKey skips that
// one and finds nothing until B makes the queue A, B.
TEST(ConsoleKeysTest, OnlyAKeystrokeAfterThePauseKeyEndsThePause) {
  ConsoleKeys keys;
  Press(keys, 'A');
  Press(keys, 0x13);
  Press(keys, 0x10);  // Shift
  ASSERT_TRUE(keys.TakePause());
  EXPECT_TRUE(keys.paused());
  EXPECT_FALSE(keys.TakeKey()) << "A was typed before the pause";
  EXPECT_FALSE(keys.TakePause());

  Press(keys, 'B');
  EXPECT_TRUE(keys.TakeKey());
  EXPECT_FALSE(keys.paused());
  EXPECT_TRUE(keys.TakeKey()) << "A still waits";
  EXPECT_FALSE(keys.TakeKey()) << "B ended the pause and is gone";
}

// The queue is pause, X, pause, Y, Z. The first round takes the first pause and X, which leaves
// the second pause in front with no keystrokes before it, so the second round takes Y.
TEST(ConsoleKeysTest, KeysAfterEachPauseKeyEndItInTurn) {
  ConsoleKeys keys;
  Press(keys, 0x90, kLeftCtrl);
  Press(keys, 'X');
  Press(keys, 0x13);
  Press(keys, 'Y');
  Press(keys, 'Z');
  for (int pause = 0; pause < 2; ++pause) {
    ASSERT_TRUE(keys.TakePause()) << pause;
    EXPECT_TRUE(keys.TakeKey()) << pause;
    EXPECT_FALSE(keys.paused()) << pause;
  }
  EXPECT_FALSE(keys.TakePause());
  EXPECT_TRUE(keys.TakeKey()) << "Z waits";
  EXPECT_FALSE(keys.TakeKey());
}

TEST(ConsoleKeysTest, EndPauseAndClear) {
  ConsoleKeys keys;
  Press(keys, 'A');
  Press(keys, 0x13);
  ASSERT_TRUE(keys.TakePause());
  keys.EndPause();  // a break while paused
  EXPECT_FALSE(keys.paused());
  // A was held back by the pause; once EndPause has run, nothing is skipped.
  EXPECT_TRUE(keys.TakeKey());

  Press(keys, 'A');
  Press(keys, 0x13);
  Press(keys, 'B');
  keys.Clear();
  EXPECT_FALSE(keys.TakePause());
  EXPECT_FALSE(keys.TakeKey());
  // The comma expression needs its own parentheses, or the macro would see two arguments. This
  // Clear comes during a pause, the one above before any pause was taken.
  ASSERT_TRUE((Press(keys, 0x13), keys.TakePause()));
  keys.Clear();
  EXPECT_FALSE(keys.paused());
}

}  // namespace
}  // namespace morvelti::host
