#pragma once

// The small runtime of the real-mode program: what a C++ library would
// otherwise give it (memory, exit, the handful of C functions the compiler
// and libstdc++'s headers call), over DOS.

#include <cstddef>
#include <cstdint>

namespace morvelti::dos {

// Exit status when the machine cannot run the program: a DOS before 3.3, or
// too little memory for the segment and its heap. An 8086 or 286 gets 1 too.
inline constexpr int kCannotRunStatus = 1;
// Exit status of a failure inside the runtime itself (a broken heap, memory
// gone while the ending allocates, a library error that cannot happen in a
// run that keeps its limits): a failure report, so the status of one.
inline constexpr int kRuntimeFailureStatus = 1;

// What failed inside the runtime.
enum class RuntimeFault {
  kOutOfMemory,  // no block for an allocation, and no new handler to call
  kBroken,       // a broken heap block, abort, a pure virtual call, a full
                 // atexit table, a library error
};

// The program's report of a failure inside the runtime, in the form of its
// other failure reports, at `file`:`line`, and at the console the key
// prompt after it, as after any report; without `key_prompt` the report
// alone, where the program's data beyond its image has no memory. Defined
// above this layer, by the program's stops (src/stop/dos_exit), and by the
// host layer's own test program; it must not use the heap, and may run
// before main and before the program's data is set up.
void ReportRuntimeFailure(RuntimeFault fault, const char* file, unsigned line, bool key_prompt);

// Reports a failure inside the runtime and ends the process (EndProcess).
[[noreturn]] void Fail(RuntimeFault fault = RuntimeFault::kBroken,
                       const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());

// What every ending does before the process ends, however it ends (exit,
// _Exit, abort, a failure of the runtime): give back the screen and the
// interrupt vectors the program took. Runs once, at the first ending.
void SetGiveBack(void (*give_back)());

// Sets up the heap between the end of the image and the stack; false when
// it would be smaller than the image promises.
bool InitialiseHeap();

// The memory for the run's long texts, outside the program's segment: room
// for the configuration's values, 32 KiB in all, and for the header file's
// bytes composed from them (the values less the BasePath, and 562 bytes of
// the template's own: 1 KiB is room to spare).
inline constexpr std::size_t kConfigTextBytes = 32768;
inline constexpr std::size_t kHeaderTextBytes = kConfigTextBytes + 1024;
// Shrinks the program's memory block to its one segment and asks DOS for
// the text memory; false when there is not that much conventional memory.
bool AllocateTextMemory();
// The first paragraph of the text memory: the configuration's values, then
// the header file's bytes.
std::uint16_t TextMemorySegment();

// Bytes of the heap in use and at most in use so far, for the memory figures.
std::size_t HeapInUse();
std::size_t HeapHighWater();
// Bytes of the whole heap, for the ending test build.
std::size_t HeapSize();
// Whether the heap's blocks still cover it exactly and add up to HeapInUse.
bool HeapIsConsistent();

// Writes bytes to a DOS handle; returns the count written.
std::uint16_t WriteHandle(std::uint16_t handle, const char* bytes, std::uint16_t size);

// Gives the machine back (SetGiveBack) and ends the process with INT 21h
// AH=4Ch, without the atexit functions.
[[noreturn]] void EndProcess(int status);

// Room in the atexit table; a registration that finds it full is a failure
// of the runtime, never dropped.
inline constexpr int kAtExitCapacity = 32;

}  // namespace morvelti::dos
