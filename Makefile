# A thin layer over CMake: `make demo` builds the program alone and runs it
# on the example board, `make test` builds and runs the POSIX tests (label
# posix), plain and with sanitizers, `make windows` cross-builds
# MORVELTI.EXE and `make test-windows` tests it under Wine. JOBS=N holds
# the build and ctest to N jobs (the default: every processor). `make dos` builds MORVELTI.COM for DOS itself and `make
# test-dos` tests it under DOSBox and on FreeDOS under qemu. `make install`
# and `make uninstall` put the program, morvelti-where, their manual pages,
# the documents and the examples under $(DESTDIR)$(PREFIX), and take them
# away again.
MAKEFLAGS += --no-print-directory
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build demo test test-plain test-sanitize bench fuzz clean windows test-windows \
  dos test-dos test-freedos install uninstall

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Builds only the program, not the tests and the benchmark.
demo:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target morvelti
	scripts/demo.sh $(BUILD)/morvelti

# The tests need GoogleTest: ask for them, so that its absence is an error.
test: test-plain test-sanitize

test-plain:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELTI_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) -L posix --output-on-failure -j$(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMORVELTI_SANITIZE=ON \
	  -DMORVELTI_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -L posix --output-on-failure -j$(JOBS)

bench: build
	$(BUILD)/morvelti_bench

# What the install puts in place, stripped; the build's prefix is PREFIX,
# so the paths built in match where the files go. Uninstall removes what an
# install of the same build would put there (found by installing it into a
# scratch directory), and the directories of the package's own.
install:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j$(JOBS) --target morvelti morvelti-where morvelti_manual
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip

uninstall:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j$(JOBS) --target morvelti morvelti-where morvelti_manual
	scripts/uninstall.sh $(BUILD) "$(DESTDIR)" "$(PREFIX)"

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

# The Windows console program, cross-built with MinGW-w64, and its tests
# (label windows) run under Wine by scripts/wine_run.sh. The Wine prefix
# lives in the build directory, so a fresh machine makes its own on the
# first run.
WINDOWS_BUILD ?= build-windows
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELTI_POSIX_BUILD=$(abspath $(BUILD))
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target morvelti morvelti_tests

test-windows: windows build
	ctest --test-dir $(WINDOWS_BUILD) -L windows --output-on-failure -j$(JOBS)

# The DOS program, built by CMake with the host g++ (-m16, g++-multilib;
# cmake/dos-real-mode.cmake), and its tests: label dos, under a headless
# DOSBox (the host layer's own test program, and each board run by
# MORVELTI.COM and the POSIX program, compared; then the keys, typed into a
# DOSBox window on Xvfb); label freedos, on the FreeDOS boot floppy under
# qemu (FREEDOS_IMAGE names it, when it is not ../shared/freedos/ beside
# the checkout).
DOS_BUILD ?= build-dos
FREEDOS_IMAGE ?=
dos:
	cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/dos-real-mode.cmake \
	  -DMORVELTI_POSIX_BUILD=$(abspath $(BUILD)) \
	  $(if $(FREEDOS_IMAGE),-DMORVELTI_FREEDOS_IMAGE=$(abspath $(FREEDOS_IMAGE)))
	cmake --build $(DOS_BUILD) -j$(JOBS)

test-dos: dos build
	ctest --test-dir $(DOS_BUILD) -L 'dos|freedos' --output-on-failure -j$(JOBS)

test-freedos: dos build
	ctest --test-dir $(DOS_BUILD) -L freedos --output-on-failure -j$(JOBS)
