# The Windows leg's tests (label windows), run under Wine by
# scripts/wine_run.sh with a Wine prefix in the build directory: the unit
# and end-to-end tests of morvelti_tests.exe one by one, its console tests
# in a tmux window that gives them a console, and the same boards run by
# MORVELTI.EXE and the POSIX program compared.
set(MORVELTI_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(MORVELTI_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine_run.sh ${MORVELTI_WINE_PREFIX})
set(MORVELTI_POSIX_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "The POSIX build whose program MORVELTI.EXE is compared with")
set_target_properties(morvelti_tests PROPERTIES CROSSCOMPILING_EMULATOR "${MORVELTI_WINE_RUN}")

# Wine makes its prefix on its first run; the tests start after that, not
# all at once.
add_test(NAME windows.wine_prefix COMMAND ${MORVELTI_WINE_RUN} cmd /c exit 0)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix LABELS windows
                     TIMEOUT 300 SKIP_RETURN_CODE 77)

# Listed when ctest runs, so the build needs no Wine. The console, keyboard
# and process tests need a console, which Wine gives only to a program on a
# terminal: windows.console runs them in a tmux window.
set(MORVELTI_WINDOWS_CONSOLE_TESTS "Win32Console*:Win32Keyboard*:Win32Process*")
gtest_discover_tests(morvelti_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     TEST_PREFIX windows. TEST_FILTER "-${MORVELTI_WINDOWS_CONSOLE_TESTS}"
                     PROPERTIES LABELS windows TIMEOUT 120 SKIP_RETURN_CODE 77
                                FIXTURES_REQUIRED wine_prefix)

function(morvelti_windows_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 300 SKIP_RETURN_CODE 77
                       FIXTURES_REQUIRED wine_prefix
                       ENVIRONMENT "WINEPREFIX=${MORVELTI_WINE_PREFIX};WINEDEBUG=-all")
endfunction()
morvelti_windows_test(windows.console
  ${CMAKE_SOURCE_DIR}/scripts/windows_console_tests.sh $<TARGET_FILE:morvelti_tests>
  ${MORVELTI_WINDOWS_CONSOLE_TESTS})
foreach(board example other_case stops_in_pass_two without_area1 garbage refused_names lock_files
              together)
  morvelti_windows_test(windows.compare.${board}
    ${CMAKE_SOURCE_DIR}/scripts/compare_windows_run.sh ${MORVELTI_POSIX_BUILD}/morvelti
    $<TARGET_FILE:morvelti> ${board})
endforeach()
# Keys typed into MORVELTI.EXE on a terminal under Wine leave the progress
# panel as it was.
morvelti_windows_test(windows.terminal_keys
  ${CMAKE_SOURCE_DIR}/scripts/wine_terminal_tests.sh $<TARGET_FILE:morvelti>)
