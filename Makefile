# A thin layer over CMake: `make demo` builds the program alone and runs it
# on the example board, `make test` builds and runs every test, plain and with sanitizers,
# `make windows` cross-builds MORVELTI.EXE and `make test-windows` tests it
# under Wine. `make dos` builds MORVELTI.COM for DOS itself and `make
# test-dos` tests it under DOSBox.
MAKEFLAGS += --no-print-directory
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test test-plain test-sanitize bench fuzz clean windows test-windows \
  dos test-dos

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Builds only the program, not the tests and the benchmark.
demo:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target morvelti
	scripts/demo.sh $(BUILD)/morvelti

test: test-plain test-sanitize

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMORVELTI_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j$(JOBS)

bench: build
	$(BUILD)/morvelti_bench

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(DOS_BUILD)

# A short fuzzing run of the configuration reader (clang's libFuzzer), on a
# scratch copy of the corpus so the repo is not written.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMORVELTI_FUZZ=ON -DMORVELTI_SANITIZE=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target morvelti_fuzz_config
	rm -rf $(FUZZ_BUILD)/corpus && cp -R fuzz/corpus $(FUZZ_BUILD)/corpus
	$(FUZZ_BUILD)/morvelti_fuzz_config -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -print_final_stats=1 $(FUZZ_BUILD)/corpus

# The Windows console program, cross-built with MinGW-w64, and its tests run
# under Wine. The Wine prefix lives in the build directory, so a fresh
# machine makes its own on the first run.
WINDOWS_BUILD ?= build-windows
WINE ?= wine
WINE_ENV = WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wineprefix WINEDEBUG=-all
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target morvelti morvelti_tests

test-windows: windows build
	$(WINE_ENV) $(WINE) $(WINDOWS_BUILD)/morvelti_tests.exe
	$(WINE_ENV) WINE="$(WINE)" scripts/windows_console_tests.sh $(WINDOWS_BUILD)/morvelti_tests.exe
	$(WINE_ENV) WINE="$(WINE)" scripts/compare_windows_run.sh $(BUILD)/morvelti \
	  $(WINDOWS_BUILD)/MORVELTI.EXE

# The DOS program, built by CMake with the host g++ (-m16, g++-multilib;
# cmake/dos-real-mode.cmake), and its
# tests under a headless DOSBox: the host layer's own test program, and the
# same boards run by MORVELTI.COM and the POSIX program, compared; then the
# keys, typed into a DOSBox window on Xvfb.
DOS_BUILD ?= build-dos
dos:
	cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/dos-real-mode.cmake
	cmake --build $(DOS_BUILD) -j$(JOBS)

test-dos: dos build
	scripts/dos_tests.sh $(DOS_BUILD) $(BUILD)/morvelti
	scripts/dos_key_tests.sh $(DOS_BUILD)
