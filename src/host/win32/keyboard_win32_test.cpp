#include "host/win32/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace morvelti::host {
namespace {

using namespace std::chrono_literals;

// The control handler is called as the system calls it, on a thread of
// its own; key events are put into the console's input as if typed.
// Tests that need console input are skipped without a console.
class Win32KeyboardTest : public testing::Test {
 protected:
  void TearDown() override {
    if (later_.joinable()) later_.join();
    if (typing_ != INVALID_HANDLE_VALUE) CloseHandle(typing_);
  }

  // The console input, emptied; INVALID_HANDLE_VALUE skips the test.
  HANDLE ConsoleInput() {
    HANDLE input = Win32Keyboard::OpenConsoleInput();
    if (input != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input);
    return input;
  }
  // Types on a second handle of the console input, kept for the test.
  void Type(WORD virtual_key, DWORD control_keys = 0) {
    if (typing_ == INVALID_HANDLE_VALUE) typing_ = Win32Keyboard::OpenConsoleInput();
    ASSERT_NE(typing_, INVALID_HANDLE_VALUE);
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
      records[i].EventType = KEY_EVENT;
      KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      key.bKeyDown = i == 0;
      key.wRepeatCount = 1;
      key.wVirtualKeyCode = virtual_key;
      key.dwControlKeyState = control_keys;
      key.uChar.UnicodeChar = virtual_key >= 'A' && virtual_key <= 'Z' ? virtual_key : 0;
    }
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputW(typing_, records, 2, &written));
    EXPECT_EQ(written, 2u);
  }
  template <typename Action>
  void Later(Action action) {
    later_ = std::thread([action] {
      std::this_thread::sleep_for(150ms);
      action();
    });
  }

  std::thread later_;
  HANDLE typing_ = INVALID_HANDLE_VALUE;
};

#define SKIP_WITHOUT_CONSOLE(input) \
  if ((input) == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to type on"

TEST_F(Win32KeyboardTest, CtrlBreakRequestsOneBreakAndCtrlCNone) {
  Win32Keyboard keyboard(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(keyboard.TakeBreakRequest());
  EXPECT_TRUE(HandleConsoleControl(CTRL_C_EVENT)) << "Ctrl+C is taken and ignored";
  EXPECT_FALSE(keyboard.TakeBreakRequest());
  EXPECT_TRUE(HandleConsoleControl(CTRL_BREAK_EVENT));
  EXPECT_TRUE(keyboard.TakeBreakRequest());
  EXPECT_FALSE(keyboard.TakeBreakRequest()) << "a request is taken once";
  EXPECT_FALSE(HandleConsoleControl(99)) << "an unknown event goes to the next handler";
}

TEST_F(Win32KeyboardTest, ClosingTheConsoleBreaksAndWaitsForTheRunToEnd) {
  auto keyboard = std::make_unique<Win32Keyboard>(INVALID_HANDLE_VALUE);
  std::atomic<bool> handler_returned{false};
  std::thread closing([&] {
    HandleConsoleControl(CTRL_CLOSE_EVENT);
    handler_returned = true;
  });
  std::this_thread::sleep_for(150ms);
  // Every poll finds the break, and the key prompt does not wait.
  EXPECT_TRUE(keyboard->TakeBreakRequest());
  EXPECT_TRUE(keyboard->TakeBreakRequest());
  EXPECT_EQ(keyboard->WaitForKeyOrBreak(), Keyboard::Event::kBreak);
  // A pause's wait does not use it up: the poll after it stops the run.
  EXPECT_TRUE(keyboard->TakeBreakRequest());
  EXPECT_FALSE(handler_returned) << "the system ends the process once the handler returns";

  const auto start = std::chrono::steady_clock::now();
  keyboard.reset();  // the run has ended
  closing.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(Win32KeyboardTest, InputModeIsRawDuringTheRunAndGivenBack) {
  HANDLE input = ConsoleInput();
  SKIP_WITHOUT_CONSOLE(input);
  HANDLE probe = Win32Keyboard::OpenConsoleInput();
  constexpr DWORD kUserMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  ASSERT_TRUE(SetConsoleMode(probe, kUserMode));
  {
    Win32Keyboard keyboard(input);
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(probe, &mode));
    EXPECT_EQ(mode & kUserMode, 0u);
  }
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(probe, &mode));
  EXPECT_EQ(mode, kUserMode);
  CloseHandle(probe);
}

// Tests that type on the console need Wine's console not to read the
// terminal at the same time: run them with standard input from elsewhere
// (</dev/null) and standard output on a terminal.
TEST_F(Win32KeyboardTest, TypedKeysWaitWhileThePollLooksForAPause) {
  HANDLE input = ConsoleInput();
  SKIP_WITHOUT_CONSOLE(input);
  Win32Keyboard keyboard(input);
  Type('A');
  Type(VK_NUMLOCK);  // Num Lock alone does not pause
  Type(VK_SHIFT);
  EXPECT_FALSE(keyboard.TakePauseRequest());
  EXPECT_EQ(keyboard.WaitForKeyOrBreak(), Keyboard::Event::kKey) << "A waits";

  // Shift, Num Lock and key releases are no keys: only the break ends the
  // wait, and it is taken.
  Later([] { HandleConsoleControl(CTRL_BREAK_EVENT); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard.WaitForKeyOrBreak(), Keyboard::Event::kBreak);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_FALSE(keyboard.TakeBreakRequest());
}

TEST_F(Win32KeyboardTest, PauseKeysAreTakenAndOnlyAKeyAfterThemResumes) {
  struct Case {
    const char* name;
    WORD virtual_key;
    DWORD control_keys;
  };
  const Case cases[] = {{"Pause", VK_PAUSE, 0}, {"Ctrl+Num Lock", VK_NUMLOCK, LEFT_CTRL_PRESSED}};
  for (const Case& c : cases) {
    HANDLE input = ConsoleInput();
    SKIP_WITHOUT_CONSOLE(input);
    Win32Keyboard keyboard(input);
    Type('A');
    Type(c.virtual_key, c.control_keys);
    EXPECT_TRUE(keyboard.TakePauseRequest()) << c.name;
    EXPECT_FALSE(keyboard.TakePauseRequest()) << c.name;

    // A key typed during the pause ends it and is not passed on; the key
    // typed before the pause still waits.
    Later([this] {
      Type(VK_SHIFT);
      Type(VK_INSERT);
      Type('B');
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keyboard.WaitForKeyOrBreak(), Keyboard::Event::kKey) << c.name;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << c.name << ": A ended the pause";
    later_.join();
    EXPECT_EQ(keyboard.WaitForKeyOrBreak(), Keyboard::Event::kKey) << c.name << ": A waits";
  }
}

TEST_F(Win32KeyboardTest, KeyPromptWaitsForAKeyTypedAfterTheDiscard) {
  HANDLE input = ConsoleInput();
  SKIP_WITHOUT_CONSOLE(input);
  Win32Keyboard keyboard(input);
  Type('A');
  keyboard.TakePauseRequest();  // 'A' now waits in the keyboard's own buffer
  Type('B');                    // and 'B' in the console's
  keyboard.DiscardKeys();
  Later([this] { Type(VK_RETURN); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard.WaitForKeyOrBreak(), Keyboard::Event::kKey);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << "a discarded key ended the wait";
  DWORD pending = 1;
  ASSERT_TRUE(GetNumberOfConsoleInputEvents(input, &pending));
  EXPECT_EQ(pending, 0u) << "the key was read, not left for the shell";
}

}  // namespace
}  // namespace morvelti::host
