# The DOS leg's tests (label dos: DOSBox) and the FreeDOS leg's (label
# freedos: a real DOS kernel under qemu). Both run MORVELTI.COM on the boards
# that morvelti-boards (tests/support/make_boards.cpp, the boards in
# tests/support/boards.h) makes and compare
# with the POSIX program's runs of them, which the fixture dos.boards makes
# once with the POSIX build.
set(MORVELTI_POSIX_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "The POSIX build (morvelti, morvelti-screen, morvelti-boards) the DOS runs are compared with")
set(MORVELTI_FREEDOS_IMAGE "${CMAKE_SOURCE_DIR}/../shared/freedos/freedos144.img.gz" CACHE FILEPATH
    "The FreeDOS boot floppy, gzipped; without it the freedos tests are skipped")
set(boards ${CMAKE_BINARY_DIR}/boards)

add_test(NAME dos.boards COMMAND ${MORVELTI_POSIX_BUILD}/morvelti-boards --posix-runs ${boards})
set_tests_properties(dos.boards PROPERTIES FIXTURES_SETUP dos_boards LABELS "dos;freedos" TIMEOUT 120)

# An exit status of 77 is a skip: the machine lacks the emulator or a tool.
function(morvelti_dos_test name timeout label)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT ${timeout}
                       SKIP_RETURN_CODE 77 FIXTURES_REQUIRED dos_boards)
endfunction()

foreach(case hosttest example lower_case lower_case_header long_names no_area1 no_config
             directory_header drive_letter root_relative drive_relative refused_name
             wildcard_name 150_areas long_title spread_colours full_texts over_texts
             memory_2040 memory_2051 figures read_only leftovers old_dos
             screen_example screen_no_area1 screen_directory_header screen_150_areas
             screen_long_title screen_spread_colours
             unattended_example unattended_no_area1)
  morvelti_dos_test(dos.${case} 120 dos
    ${CMAKE_SOURCE_DIR}/tests/dos/dosbox_case.sh ${case} ${CMAKE_BINARY_DIR} ${boards}
    ${MORVELTI_POSIX_BUILD}/morvelti-boards)
endforeach()

# The keys, typed into a DOSBox window on an X server of each test's own;
# one at a time, as they share the machine's X servers and its CPU.
foreach(case prompt ctrl_c pause ctrl_num_lock)
  morvelti_dos_test(dos.keys.${case} 300 dos
    ${CMAKE_SOURCE_DIR}/scripts/dos_key_tests.sh ${case} ${CMAKE_BINARY_DIR} ${boards}
    ${MORVELTI_POSIX_BUILD}/morvelti-boards)
  set_tests_properties(dos.keys.${case} PROPERTIES RESOURCE_LOCK xvfb)
endforeach()

foreach(case example 120_areas long_colours little_memory read_only_header write_protected
             full_disk ctrl_break ctrl_num_lock_then_key ctrl_num_lock_pauses)
  morvelti_dos_test(freedos.${case} 300 freedos
    ${CMAKE_SOURCE_DIR}/tests/freedos/freedos_case.sh ${case} ${CMAKE_BINARY_DIR} ${boards})
  set_tests_properties(freedos.${case} PROPERTIES
                       ENVIRONMENT MORVELTI_FREEDOS_IMAGE=${MORVELTI_FREEDOS_IMAGE})
endforeach()

# The machine after the program as well (scripts/freedos_tests.sh): the
# vectors 09h, 15h, 1Bh, 23h and 24h before and after, then Ctrl+Break
# while a second program that fills the program's memory with HLT waits.
foreach(case hosttest write_protected deep_path deep_path_fits low_memory num_lock pause pause_break
             ctrl_break ctrl_c ending_exit ending_abort ending_pure ending_heap ending_memory
             ending_atexit ending_space)
  morvelti_dos_test(freedos.machine.${case} 300 freedos
    ${CMAKE_SOURCE_DIR}/scripts/freedos_tests.sh ${CMAKE_BINARY_DIR} ${MORVELTI_POSIX_BUILD}/morvelti)
  set_tests_properties(freedos.machine.${case} PROPERTIES ENVIRONMENT
                       "MORVELTI_FREEDOS_IMAGE=${MORVELTI_FREEDOS_IMAGE};FREEDOS_CASES=${case}")
endforeach()
