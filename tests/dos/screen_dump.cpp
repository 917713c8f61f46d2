// SCRNDUMP.COM: MORVELTI.COM that leaves the text screen and its memory
// figures behind for the tests to compare. As the machine is given back it
// copies the screen as it is at the end, character and attribute bytes, to
// SCREEN.BIN in the current directory, and writes the most the run held in
// its heap and in its text memories to MEMORY.TXT.
#include <cstddef>
#include <cstdint>

#include "entry/dos_main.h"
#include "host/dos/files.h"
#include "host/dos/interrupts.h"
#include "host/dos/runtime.h"
#include "host/screen_view.h"

namespace morvelti::dos_main {

// A row at a time, from the stack, since the heap may be what failed.
void AfterGiveBack(const dos::FarTexts& config_texts, const dos::FarTexts& header_texts) {
  host::FileHandle handle = -1;
  if (dos::calls::Create("SCREEN.BIN", 0, &handle)) return;
  std::uint16_t row[host::kScreenColumns];
  for (int r = 0; r < host::kScreenRows; ++r) {
    dos::CopyWordsIn(0xB800, static_cast<std::uint16_t>(r * host::kScreenColumns * 2), row,
                     host::kScreenColumns);
    std::uint16_t written = 0;
    (void)dos::calls::Write(handle, reinterpret_cast<const char*>(row), sizeof row, &written);
  }
  (void)dos::calls::Close(handle);

  // "heap N", "values N", "header N", a line each.
  char figures[64];
  std::uint16_t length = 0;
  auto put = [&figures, &length](const char* label, std::size_t n) {
    while (*label != 0) figures[length++] = *label++;
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) figures[length++] = digits[--count];
    figures[length++] = '\r';
    figures[length++] = '\n';
  };
  put("heap ", dos::HeapHighWater());
  put("values ", config_texts.Size());
  put("header ", header_texts.Size());
  if (dos::calls::Create("MEMORY.TXT", 0, &handle)) return;
  std::uint16_t written = 0;
  (void)dos::calls::Write(handle, figures, length, &written);
  (void)dos::calls::Close(handle);
}

}  // namespace morvelti::dos_main
