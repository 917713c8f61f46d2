# Builds MORVELTI.COM, the program for DOS itself, with the host g++:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-real-mode.cmake
# The code is 386 code for a 16-bit segment (-m16), without exceptions, RTTI
# or a C library; each program is linked as ELF by ld with cmake/dos-com.ld (which
# fails the link when the image leaves too little room for heap and stack)
# and copied out as a flat tiny-model .COM. Needs g++-multilib for
# libstdc++'s 32-bit configuration headers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(MORVELTI_DOS ON)

set(CMAKE_CXX_COMPILER g++)
find_program(MORVELTI_LD ld REQUIRED)
find_program(MORVELTI_OBJCOPY objcopy REQUIRED)

file(GLOB MORVELTI_CXX32_INCLUDE /usr/include/x86_64-linux-gnu/c++/*/32)
list(SORT MORVELTI_CXX32_INCLUDE COMPARE NATURAL ORDER DESCENDING)
list(GET MORVELTI_CXX32_INCLUDE 0 MORVELTI_CXX32_INCLUDE)

# -fno-tree-loop-distribute-patterns: the program's own memset and strlen
# loops would otherwise become calls to themselves. -freg-struct-return: a
# small value type (a DOS error) comes back in a register, as an int does,
# not through memory the caller sets aside; every part of the program is
# built here, so all of it agrees.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti \
-freg-struct-return \
-fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-stack-protector \
-fno-threadsafe-statics -fno-tree-loop-distribute-patterns -Os \
-ffunction-sections -fdata-sections -isystem ${MORVELTI_CXX32_INCLUDE}")

# No C library to link a test program against: the compiler is tried on a
# static library only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_LINK_EXECUTABLE
    "${MORVELTI_LD} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
