# Zarvio: `make run` builds the program alone and starts it, `make test` builds and runs
# every test, `make package` builds the Debian package and checks it, `make bench` builds
# the benchmarks (Release) and runs them (`make bench-wine` those of the Windows build
# under Wine), `make windows` cross-builds
# build-win/tcpip/Zarvio.exe with mingw-w64, `make package-windows` makes its .msi and .zip,
# `make fuzz` runs every fuzz target for FUZZ_SECONDS, `make soak` runs the terminal under
# mixed traffic for SOAK_SECONDS.
SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
.DEFAULT_GOAL := build
MAKEFLAGS += --no-print-directory

JOBS := $(shell nproc)
BUILD := build
BUILD_RUN := build-run
BUILD_PACKAGE := build-package
BUILD_ASAN := build-asan
BUILD_BENCH := build-bench
BUILD_WIN := build-win
BUILD_FUZZ := build-fuzz
FUZZ_SECONDS ?= 600
SOAK_SECONDS ?= 600
BENCHES := bench_udp_flood bench_udp_rates bench_tcp_stream bench_tcp_clients bench_idle_clients bench_send bench_paste bench_startup
ZARVIO := $(BUILD_RUN)/tcpip/zarvio

SANITIZER_ENV := \
	ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZ_ENV := QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV)
CTEST_FLAGS := --output-on-failure --no-tests=error -j$(JOBS)
CTEST := ctest $(CTEST_FLAGS)
# How long `make test` soaks the terminal as an operator runs it.
OPERATOR_SOAK_SECONDS ?= 30

.PHONY: run test build build-run build-asan build-fuzz windows fuzz soak bench bench-wine setup \
        setup-run setup-package check-layers icon clean

# What the tests need too; setup-run only what building and running the program needs,
# setup-package what building and checking the Debian package needs.
setup:
	@bash scripts/setup.sh test

setup-run:
	@bash scripts/setup.sh run

setup-package:
	@bash scripts/setup.sh package

# Built as the Debian package is: with Debian's hardening flags.
build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVIO_DEBIAN_FLAGS=ON
	cmake --build $(BUILD) -j$(JOBS)

# The program alone: no tests, no benchmarks.
build-run: setup-run
	cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVIO_TESTS=OFF
	cmake --build $(BUILD_RUN) -j$(JOBS) --target Zarvio

# The sanitizer settings apply to the build too: it runs the tests to list them.
build-asan: setup
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DZARVIO_SANITIZE=ON
	$(SANITIZER_ENV) cmake --build $(BUILD_ASAN) -j$(JOBS)

# Prints the size of what it made, as does package-windows.
windows: setup
	cmake -S . -B $(BUILD_WIN) -DCMAKE_BUILD_TYPE=Release \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(BUILD_WIN) -j$(JOBS)
	@stat -c '%n: %s bytes' $(BUILD_WIN)/tcpip/Zarvio.exe

# The fuzz targets: clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
build-fuzz: setup
	cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	      -DZARVIO_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j$(JOBS)

run: build-run
	scripts/run.sh $(ZARVIO)

check-layers:
	scripts/check-layers.sh

# The Windows build's tests run under Wine (tests/windows); the fuzz targets' part replays
# their seed corpora. The plain build's tests run once more as an operator runs the program
# (an unprivileged user, a desktop's file limit), with a short soak.
test: build build-asan build-fuzz windows check-layers
	cd $(BUILD) && $(CTEST)
	scripts/test-as-operator.sh $(BUILD) $(OPERATOR_SOAK_SECONDS) $(CTEST_FLAGS)
	cd $(BUILD_ASAN) && $(SANITIZER_ENV) $(CTEST)
	cd $(BUILD_FUZZ) && $(FUZZ_ENV) $(CTEST)
	cd $(BUILD_WIN) && $(CTEST)

# Every fuzz target at once, each for FUZZ_SECONDS; findings land in $(BUILD_FUZZ)/findings.
fuzz: build-fuzz
	$(FUZZ_ENV) scripts/fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The sanitizer build of the terminal under mixed traffic for SOAK_SECONDS.
soak: build-asan
	$(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen SOAK_SECONDS=$(SOAK_SECONDS) $(BUILD_ASAN)/tests/soak

# Each benchmark runs as the user nobody in a private network, offscreen and on a real window
# (Xvfb), and prints its tables and its figures; the last table has them all, side by side.
bench: setup
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_BENCH) -j$(JOBS) --target $(BENCHES)
	bench/run.sh $(BUILD_BENCH) $(BENCHES)

# The Windows build under Wine: its start-up beside a bare Win32 window (the wine server
# running and cold), and a UDP flood beside a bare Windows Sockets loop and Linux's build.
bench-wine: setup
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_BENCH) -j$(JOBS) --target bench_startup Zarvio
	cmake -S . -B $(BUILD_WIN) -DCMAKE_BUILD_TYPE=Release \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build $(BUILD_WIN) -j$(JOBS) --target Zarvio bare_window
	bench/wine_startup.py $(BUILD_BENCH) $(BUILD_WIN)
	bench/wine_udp_flood.py $(BUILD_BENCH) $(BUILD_WIN)

# Installs into PREFIX (default /usr/local), stripped; `make uninstall` removes what it put
# there. Builds the Debian package build-package/zarvio_*.deb (the program alone, as the
# package is built) and checks it; the Windows installer and archive build-win/Zarvio-*.msi
# and .zip.
.PHONY: install uninstall package package-windows
PREFIX ?= /usr/local
install: build
	scripts/install-tree.sh install $(BUILD) $(PREFIX)

uninstall:
	scripts/install-tree.sh uninstall $(BUILD)

package: setup-package
	cmake -S . -B $(BUILD_PACKAGE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVIO_DEBIAN_FLAGS=ON \
	      -DZARVIO_TESTS=OFF
	cmake --build $(BUILD_PACKAGE) -j$(JOBS)
	cd $(BUILD_PACKAGE) && cpack -G DEB
	python3 tests/package/check_package.py $(BUILD_PACKAGE)

package-windows: windows
	cmake --build $(BUILD_WIN) --target package-windows
	@stat -c '%n: %s bytes' $(BUILD_WIN)/Zarvio-*.msi $(BUILD_WIN)/Zarvio-*.zip

# Draws tcpip/resources/Zarvio.ico and the Zarvio*.png pictures anew.
icon:
	python3 scripts/make-icon.py

clean:
	rm -rf $(BUILD) $(BUILD_RUN) $(BUILD_PACKAGE) $(BUILD_ASAN) $(BUILD_BENCH) $(BUILD_WIN) $(BUILD_FUZZ)
