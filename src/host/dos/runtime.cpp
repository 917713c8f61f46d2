#include "host/dos/runtime.h"

#include <chrono>
#include <cstdlib>
#include <new>

#include "host/dos/interrupts.h"

extern "C" {
extern char __bss_end[];
extern char __heap_end[];
}

namespace morvelti::dos {

namespace {

// The heap: blocks from the end of the image up to the stack, each with a
// header giving its size (header included) and whether it is free. First
// fit, and a freed block joins the free blocks that follow it.
struct Block {
  std::uint16_t size;
  std::uint16_t free;
};
constexpr std::uint16_t kAlign = 4;
constexpr std::size_t kMinimumHeap = 4096;

Block* heap_start = nullptr;
Block* heap_limit = nullptr;
std::size_t in_use = 0;
std::size_t high_water = 0;

Block* Next(Block* block) {
  return reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + block->size);
}

void JoinFollowing(Block* block) {
  for (Block* next = Next(block); next < heap_limit && next->free; next = Next(block))
    block->size = static_cast<std::uint16_t>(block->size + next->size);
}

std::new_handler new_handler = nullptr;

struct AtExit {
  void (*function)(void*);
  void* argument;
};
AtExit at_exit[kAtExitCapacity];
int at_exit_count = 0;

void (*give_back_function)() = nullptr;
bool failing = false;

// Once: a failure while the machine is given back ends the process as it
// stands.
void GiveBack() {
  if (give_back_function == nullptr) return;
  void (*function)() = give_back_function;
  give_back_function = nullptr;
  function();
}

void CallPlain(void* function) { reinterpret_cast<void (*)()>(function)(); }

}  // namespace

void Fail(RuntimeFault fault, const char* file, unsigned line) {
  // A failure inside the report or the giving back reports nothing more.
  if (!failing) {
    failing = true;
    ReportRuntimeFailure(fault, file, line, /*key_prompt=*/true);
  }
  EndProcess(kRuntimeFailureStatus);
}

void SetGiveBack(void (*give_back)()) { give_back_function = give_back; }

bool InitialiseHeap() {
  auto start = (reinterpret_cast<std::uintptr_t>(__bss_end) + kAlign - 1) & ~std::uintptr_t{kAlign - 1};
  auto limit = reinterpret_cast<std::uintptr_t>(__heap_end) & ~std::uintptr_t{kAlign - 1};
  if (limit < start + kMinimumHeap) return false;
  heap_start = reinterpret_cast<Block*>(start);
  heap_limit = reinterpret_cast<Block*>(limit);
  heap_start->size = static_cast<std::uint16_t>(limit - start);
  heap_start->free = 1;
  return true;
}

namespace {

constexpr std::uint16_t kSegmentParagraphs = 0x1000;  // 64 KiB
constexpr std::uint16_t kTextParagraphs =
    static_cast<std::uint16_t>((kConfigTextBytes + kHeaderTextBytes + 15) / 16);
std::uint16_t text_segment = 0;

}  // namespace

// A .COM program owns all the memory DOS had free when it started: what it
// does not need of it must be given back before DOS can give any out.
bool AllocateTextMemory() {
  Registers shrink;
  shrink.ax = 0x4A00;  // ES is the program's segment, its block's own
  shrink.bx = kSegmentParagraphs;
  CallDos(shrink);
  if (shrink.carry) return false;
  Registers allocate;
  allocate.ax = 0x4800;
  allocate.bx = kTextParagraphs;
  CallDos(allocate);
  if (allocate.carry) return false;
  text_segment = allocate.ax;
  return true;
}

std::uint16_t TextMemorySegment() { return text_segment; }

std::size_t HeapInUse() { return in_use; }
std::size_t HeapHighWater() { return high_water; }
std::size_t HeapSize() {
  return static_cast<std::size_t>(reinterpret_cast<char*>(heap_limit) -
                                  reinterpret_cast<char*>(heap_start));
}

bool HeapIsConsistent() {
  std::size_t used = 0;
  Block* block = heap_start;
  while (block < heap_limit) {
    if (block->size < sizeof(Block) || block->size % kAlign != 0) return false;
    if (!block->free) used += block->size;
    block = Next(block);
  }
  return block == heap_limit && used == in_use;
}

void* Allocate(std::size_t size) {
  if (size > 0xF000) return nullptr;
  auto wanted = static_cast<std::uint16_t>((size + sizeof(Block) + kAlign - 1) & ~std::size_t{kAlign - 1});
  for (Block* block = heap_start; block < heap_limit; block = Next(block)) {
    if (block->size == 0) Fail();
    if (!block->free) continue;
    JoinFollowing(block);
    if (block->size < wanted) continue;
    if (block->size >= wanted + sizeof(Block) + kAlign) {
      Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(block) + wanted);
      rest->size = static_cast<std::uint16_t>(block->size - wanted);
      rest->free = 1;
      block->size = wanted;
    }
    block->free = 0;
    in_use += block->size;
    if (in_use > high_water) high_water = in_use;
    return block + 1;
  }
  return nullptr;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  if (block < heap_start || block >= heap_limit || block->free) Fail();
  in_use -= block->size;
  block->free = 1;
  JoinFollowing(block);
}

std::uint16_t WriteHandle(std::uint16_t handle, const char* bytes, std::uint16_t size) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = size;
  r.dx = Offset(bytes);
  CallDos(r);
  return r.carry ? 0 : r.ax;
}

void EndProcess(int status) {
  GiveBack();
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
  CallDos(r);
  __builtin_unreachable();
}

}  // namespace morvelti::dos

using morvelti::dos::Allocate;
using morvelti::dos::Release;

void* operator new(std::size_t size) {
  for (;;) {
    if (void* p = Allocate(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) morvelti::dos::Fail(morvelti::dos::RuntimeFault::kOutOfMemory);
    handler();
  }
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace std {

new_handler set_new_handler(new_handler handler) noexcept {
  new_handler previous = morvelti::dos::new_handler;
  morvelti::dos::new_handler = handler;
  return previous;
}
new_handler get_new_handler() noexcept { return morvelti::dos::new_handler; }

// libstdc++'s headers call these for errors a run that keeps the text
// limits never meets; without exceptions they end the process.
void __throw_bad_alloc() { morvelti::dos::Fail(morvelti::dos::RuntimeFault::kOutOfMemory); }
void __throw_bad_function_call() { morvelti::dos::Fail(); }
void __throw_bad_array_new_length() { morvelti::dos::Fail(morvelti::dos::RuntimeFault::kOutOfMemory); }
void __throw_length_error(const char*) { morvelti::dos::Fail(); }
void __throw_logic_error(const char*) { morvelti::dos::Fail(); }
void __throw_out_of_range(const char*) { morvelti::dos::Fail(); }
void __throw_out_of_range_fmt(const char*, ...) { morvelti::dos::Fail(); }
void __throw_invalid_argument(const char*) { morvelti::dos::Fail(); }

namespace chrono {
inline namespace _V2 {
// The BIOS timer: 18.2 ticks a second, counted from midnight, where it goes
// back to 0. The clock adds a day for each time it finds the count lower
// than before, so that it never goes back: the panel's repaint throttle,
// which takes differences of it, goes on repainting across midnight.
steady_clock::time_point steady_clock::now() noexcept {
  constexpr std::int64_t kNanosecondsPerTick = 54'925'494;
  static std::uint32_t last_ticks = 0;
  static std::int64_t days = 0;
  std::uint32_t ticks = morvelti::dos::BiosTicks();
  if (ticks < last_ticks) ++days;
  last_ticks = ticks;
  return time_point(duration((days * morvelti::dos::kTicksPerDay + ticks) * kNanosecondsPerTick));
}
}  // namespace _V2
}  // namespace chrono

}  // namespace std

extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*function)(void*), void* argument, void*) {
  using namespace morvelti::dos;
  // Static objects register here before main: a full table fails at start.
  if (at_exit_count == kAtExitCapacity) Fail();
  at_exit[at_exit_count++] = {function, argument};
  return 0;
}

int atexit(void (*function)()) {
  return __cxa_atexit(morvelti::dos::CallPlain, reinterpret_cast<void*>(function), nullptr);
}

void exit(int status) {
  using namespace morvelti::dos;
  // The machine first: the objects the atexit functions destroy include
  // those that give it back.
  GiveBack();
  while (at_exit_count > 0) {
    AtExit entry = at_exit[--at_exit_count];
    entry.function(entry.argument);
  }
  EndProcess(status);
}

void _Exit(int status) { morvelti::dos::EndProcess(status); }
void abort() { morvelti::dos::Fail(); }
void __cxa_pure_virtual() { morvelti::dos::Fail(); }

void* memcpy(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  while (n--) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return to;
}

void* memset(void* to, int value, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  while (n--) *d++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

void* memchr(const void* p, int value, std::size_t n) {
  const auto* s = static_cast<const unsigned char*>(p);
  for (; n; --n, ++s)
    if (*s == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(s);
  return nullptr;
}

std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // extern "C"
