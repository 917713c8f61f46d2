/*
 * Checks the process services against real system handles: a pipe stands for a redirection, and
 * CONIN$ and CONOUT$ for the console. Each test first saves the standard handles, then swaps them
 * and asks the process object again, which works because it looks them up at each call.
 */
#include "host/win32/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace morvelti::host {
namespace {

// Standard output and input swapped for a pipe or the console for the
// length of a test.
class StandardHandles {
 public:
  StandardHandles()
      : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {}
  // Runs too when a failed ASSERT leaves the test early, so later output reaches the real stream
  // again.
  ~StandardHandles() {
    SetStdHandle(STD_INPUT_HANDLE, input_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
  }

 private:
  HANDLE input_;
  HANDLE output_;
};

TEST(Win32ProcessTest, WritesTheBytesAsTheyAreIntoARedirection) {
  StandardHandles saved;
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // One thread both writes and reads, so the pipe needs room for all the bytes before the read
  // starts.
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 16));
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);

  Win32Process process;
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after 13 bytes.
  const std::string bytes("\r\nDisk full\n\x1a\0\xFF end", 19);
  process.WriteStandardOutput(bytes);
  EXPECT_FALSE(process.StandardOutputIsTerminal());
  EXPECT_FALSE(process.StandardStreamsAreTerminals());
  // With the write end closed, reading an empty pipe fails instead of waiting forever.
  CloseHandle(write_end);

  std::string got(64, '\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(read_end, got.data(), 64, &read, nullptr));
  got.resize(read);
  EXPECT_EQ(got, bytes);
  CloseHandle(read_end);
}

TEST(Win32ProcessTest, TheConsoleIsBothStreamsOnConsoleHandles) {
  HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "no console";
  }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  Win32Process process;
  {
    StandardHandles saved;
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    EXPECT_TRUE(process.StandardOutputIsTerminal());
    EXPECT_TRUE(process.StandardStreamsAreTerminals());

    SetStdHandle(STD_INPUT_HANDLE, read_end);  // input redirected
    EXPECT_TRUE(process.StandardOutputIsTerminal());
    EXPECT_FALSE(process.StandardStreamsAreTerminals());

    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_OUTPUT_HANDLE, write_end);  // output redirected
    EXPECT_FALSE(process.StandardOutputIsTerminal());
    EXPECT_FALSE(process.StandardStreamsAreTerminals());
  }
  // The scope above has put the saved handles back, so no standard stream still uses these.
  for (HANDLE handle : {output, input, read_end, write_end}) CloseHandle(handle);
}

}  // namespace
}  // namespace morvelti::host
