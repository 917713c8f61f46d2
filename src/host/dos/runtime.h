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
// Exit status of a failure inside the runtime itself (a broken heap, a
// library error that cannot happen in a run that keeps its limits).
inline constexpr int kRuntimeFailureStatus = 255;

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
std::size_t HeapSize();
// Whether the heap's blocks still cover it exactly and add up to HeapInUse.
bool HeapIsConsistent();

// Writes bytes to a DOS handle; returns the count written.
std::uint16_t WriteHandle(std::uint16_t handle, const char* bytes, std::uint16_t size);

// Ends the process with INT 21h AH=4Ch at once.
[[noreturn]] void EndProcess(int status);

}  // namespace morvelti::dos
