# The DOS build (cmake/dos-real-mode.cmake): MORVELTI.COM from the core's
# folders, src/stop/dos_exit, src/host/dos and src/entry/dos_main.cpp; its
# test builds SCRNDUMP.COM (tests/dos/screen_dump.cpp: it copies the text
# screen to SCREEN.BIN at its end) and ENDTEST.COM
# (tests/dos/forced_endings.cpp: it forces an ending); HOSTTEST.COM (the
# DOS host layer's own tests), PROBE.COM (the FreeDOS tests' helper inside
# the machine) and HOLDMEM.COM (which leaves the next program little
# memory, for the tests).

# The build types' flags are the host's; this build has its own (-Os).
foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${config} "")
endforeach()

set(MORVELTI_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos-com.ld)

add_library(morvelti_dos_core OBJECT ${MORVELTI_PROGRAM_SOURCES})
add_library(morvelti_dos_host OBJECT ${MORVELTI_HOST_LAYER_SOURCES})
foreach(library morvelti_dos_core morvelti_dos_host)
  target_include_directories(${library} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endforeach()
target_compile_definitions(morvelti_dos_core PRIVATE MORVELTI_VERSION="${PROJECT_VERSION}")

# NAME.elf linked from the object libraries given, in their order, then
# copied out as NAME.COM, the flat image that starts at offset 0x100.
function(morvelti_dos_program name)
  set(objects)
  foreach(library IN LISTS ARGN)
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_executable(${name} ${objects})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name} SUFFIX .elf
                        LINK_DEPENDS ${MORVELTI_DOS_LINKER_SCRIPT})
  target_link_options(${name} PRIVATE -T ${MORVELTI_DOS_LINKER_SCRIPT}
                      -Map=${CMAKE_BINARY_DIR}/${name}.map)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${MORVELTI_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.COM
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${name}.COM
    COMMENT "Copying out ${name}.COM")
endfunction()

# The programs' own parts; each is linked after the layers below it.
function(morvelti_dos_part name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
morvelti_dos_part(morvelti_dos_main ${CMAKE_SOURCE_DIR}/src/entry/dos_main.cpp)
# What the test builds add to the same main (src/entry/dos_main.h): the
# screen and the memory figures at the end, and an ending forced by the
# first word of the command line (tests/dos/forced_endings.cpp says which).
morvelti_dos_part(morvelti_dos_screen_dump ${CMAKE_SOURCE_DIR}/tests/dos/screen_dump.cpp)
morvelti_dos_part(morvelti_dos_forced_endings ${CMAKE_SOURCE_DIR}/tests/dos/forced_endings.cpp)
morvelti_dos_part(morvelti_dos_host_tests ${MORVELTI_HOST_LAYER_UNIT_TESTS})
morvelti_dos_part(morvelti_dos_probe ${CMAKE_SOURCE_DIR}/tests/freedos/probe.cpp)
morvelti_dos_part(morvelti_dos_hold_memory ${CMAKE_SOURCE_DIR}/tests/dos/hold_memory.cpp)

morvelti_dos_program(MORVELTI morvelti_dos_core morvelti_dos_host morvelti_dos_main)
morvelti_dos_program(SCRNDUMP morvelti_dos_core morvelti_dos_host morvelti_dos_main
                     morvelti_dos_screen_dump)
morvelti_dos_program(ENDTEST morvelti_dos_core morvelti_dos_host morvelti_dos_main
                     morvelti_dos_forced_endings)
# The test builds carry code of their own and ask for less heap than the
# 5 KiB cmake/dos-com.ld holds MORVELTI.COM to: 4.25 KiB is enough for a
# run, whose peak is about 4 KiB whatever its texts, and the endings are
# taken before any run.
target_link_options(SCRNDUMP PRIVATE --defsym=MINIMUM_HEAP=0x1100)
target_link_options(ENDTEST PRIVATE --defsym=MINIMUM_HEAP=0x1000)
morvelti_dos_program(HOSTTEST morvelti_dos_host morvelti_dos_host_tests)
morvelti_dos_program(PROBE morvelti_dos_probe)
morvelti_dos_program(HOLDMEM morvelti_dos_hold_memory)
