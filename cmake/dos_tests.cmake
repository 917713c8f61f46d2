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
# Said when the tree is configured: ctest shows a skip without its reason.
if(NOT EXISTS "${MORVELTI_FREEDOS_IMAGE}")
  message(STATUS "No FreeDOS boot floppy at ${MORVELTI_FREEDOS_IMAGE}: the freedos tests will "
                 "be skipped (FREEDOS_IMAGE=PATH names one; see the README's DOS section)")
endif()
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

# The FreeDOS leg: one test a line of tests/freedos/cases.txt, each machine
# booted by tests/support/freedos_machine.h. A case's ten to thirty seconds
# are mostly qemu's one busy processor.
set(freedos_cases_file ${CMAKE_SOURCE_DIR}/tests/freedos/cases.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${freedos_cases_file})
file(STRINGS ${freedos_cases_file} freedos_rows REGEX "^[a-z0-9_]+ *[|]")
foreach(row IN LISTS freedos_rows)
  string(REGEX REPLACE " *[|].*" "" case "${row}")
  morvelti_dos_test(freedos.${case} 300 freedos
    ${CMAKE_SOURCE_DIR}/tests/freedos/freedos_case.sh ${case} ${CMAKE_BINARY_DIR} ${boards}
    ${MORVELTI_POSIX_BUILD}/morvelti-boards)
  set_tests_properties(freedos.${case} PROPERTIES
                       ENVIRONMENT MORVELTI_FREEDOS_IMAGE=${MORVELTI_FREEDOS_IMAGE})
  # The measurement runs a batch file and MORVELTI.COM on large areas, about
  # three minutes; its machine has a time of its own (--timeout) within this.
  if(case MATCHES "^bench_")
    set_tests_properties(freedos.${case} PROPERTIES TIMEOUT 900)
  endif()
endforeach()
