# Front door for building, running and testing zuvdigi. Each target first
# installs the Debian packages it needs when they are missing
# (tools/install_packages.sh; INSTALL_PACKAGES=true skips that), then builds
# only what it uses.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Tests at a time in `make test`: twice the cores, since the suites spend most
# of their time waiting on the emulated device, not computing.
TEST_JOBS  ?= $(shell echo $$((2 * $(JOBS))))
# The sanitized build's compiler: clang++, so that the same build makes the
# fuzzers. Without clang++ it is the default compiler, and the fuzz suite is
# reported as skipped (or, in CI, stops the configure).
SANITIZED_CXX ?= $(shell command -v clang++ 2>/dev/null)
# How long each fuzzer runs in `make fuzz` and `make test`: at most
# FUZZ_SECONDS seconds and FUZZ_RUNS inputs (-1: no bound but the time), e.g.
# `make fuzz FUZZ_SECONDS=60 FUZZ_RUNS=-1`.
FUZZ_SECONDS ?= 20
FUZZ_RUNS    ?= 200000
INSTALL_PACKAGES ?= bash tools/install_packages.sh

# ZUV_REQUIRE_ALL_SUITES=ON (on the command line or in the environment) turns a
# suite that cannot run here into a configure error; CI sets it. Given, it
# reaches every build, already configured ones included.
SUITE_OPTIONS := $(if $(ZUV_REQUIRE_ALL_SUITES),-DZUV_REQUIRE_ALL_SUITES=$(ZUV_REQUIRE_ALL_SUITES))
# cmake/configure.sh configures a build folder only when it has no cache yet or
# its cache differs from the options given; --initial options count only for
# a new folder.
CONFIGURE := bash cmake/configure.sh
INITIAL   := --initial -GNinja --initial -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A folder that `make run`, `make demo` or `make package` configures first
# leaves the suites out: no GoogleTest needed, no test program built. Any
# target that needs them turns them on.
NATIVE_FIRST := $(INITIAL) --initial -DZUV_TESTS=OFF
NATIVE_FULL  := $(INITIAL) -DZUV_TESTS=ON $(SUITE_OPTIONS)
SANITIZED    := $(INITIAL) $(if $(SANITIZED_CXX),-DCMAKE_CXX_COMPILER=$(SANITIZED_CXX)) \
  -DZUV_SANITIZE=ON -DZUV_FUZZ=ON -DZUV_WINE=OFF -DZUV_TESTS=ON \
  -DZUV_FUZZ_SECONDS=$(FUZZ_SECONDS) -DZUV_FUZZ_RUNS=$(FUZZ_RUNS) $(SUITE_OPTIONS)

# The soak (tests/e2e/soak/soak.py): SOAK_RUNS sessions of the program
# against zuvsim on a noisy line of SOAK_RATE faults per 1000 bytes, with the
# seeds 1 to SOAK_RUNS, SOAK_JOBS at a time (they wait on the line far more
# than they compute).
SOAK_RUNS ?= 200
SOAK_RATE ?= 5
SOAK_JOBS ?= 8
# The soak reads the boot loader's image with python3-intelhex, which a pyenv
# or venv python3 on the PATH does not see: Debian's own python3 then.
SOAK_PYTHON ?= $(shell python3 -c 'import intelhex' 2>/dev/null && echo python3 || echo /usr/bin/python3)
SOAK = $(SOAK_PYTHON) -B tests/e2e/soak/soak.py --runs $(SOAK_RUNS) --rate $(SOAK_RATE) --jobs $(SOAK_JOBS)

.PHONY: all build run demo test sanitized-build fuzz-build fuzz bench windows package clean soak soak-sanitized

all: build

# Every native program: zuvdigi, zuvsim, the test programs and the benchmarks.
build:
	@$(INSTALL_PACKAGES) build
	@$(CONFIGURE) $(BUILD) $(NATIVE_FULL)
	cmake --build $(BUILD) -j $(JOBS)

# zuvdigi alone, then started in this terminal.
run:
	@$(INSTALL_PACKAGES) run
	@$(CONFIGURE) $(BUILD) $(NATIVE_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target zuvdigi
	$(BUILD)/zuvdigi

# zuvdigi and zuvsim alone, then zuvdigi against the emulated device as COM1.
demo:
	@$(INSTALL_PACKAGES) demo
	@$(CONFIGURE) $(BUILD) $(NATIVE_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target zuvdigi zuvsim
	bash sim/demo.sh $(BUILD)

# Every suite: the native unit, golden and link tests with the Windows suites
# under Wine, and the unit, golden and link tests again on the sanitized
# build, TEST_JOBS at a time; meanwhile the fuzzers, JOBS at a time and at the
# lowest CPU priority, take the cores those tests leave idle while they wait
# on the emulated device. Every build is ready before any test runs. A failing
# suite fails the target, after the summary of what ran.
SANITIZED_LABELS := ^(unit|golden|link)$$
test:
	@$(INSTALL_PACKAGES) test
	@$(CONFIGURE) $(BUILD) $(NATIVE_FULL)
	cmake --build $(BUILD) -j $(JOBS) --target all zuv_suite_programs
	@$(MAKE) --no-print-directory sanitized-build INSTALL_PACKAGES=true
	@rm -f $(BUILD)/test-results.xml $(ASAN_BUILD)/test-results.xml $(ASAN_BUILD)/fuzz-results.xml; status=0; \
	nice -n 19 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L fuzz \
	  --output-junit $(abspath $(ASAN_BUILD))/fuzz-results.xml > $(ASAN_BUILD)/fuzz.log 2>&1 & fuzz=$$!; \
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) \
	  --output-junit $(abspath $(BUILD))/test-results.xml || status=1; \
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(TEST_JOBS) -L '$(SANITIZED_LABELS)' \
	  --output-junit $(abspath $(ASAN_BUILD))/test-results.xml || status=1; \
	echo; echo "The fuzzers ($(ASAN_BUILD)/fuzz.log):"; wait $$fuzz || status=1; cat $(ASAN_BUILD)/fuzz.log; \
	echo; python3 tests/suite_summary.py $(BUILD)/test-results.xml --as sanitized $(ASAN_BUILD)/test-results.xml \
	  $(ASAN_BUILD)/fuzz-results.xml || status=1; \
	exit $$status

# One clang build with the address and undefined-behaviour sanitizers for
# the program, zuvsim, the native suites and the libFuzzer programs: any
# finding ends the test or the fuzzer that made it.
sanitized-build:
	@$(INSTALL_PACKAGES) fuzz
	@$(CONFIGURE) $(ASAN_BUILD) $(SANITIZED)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

fuzz-build: sanitized-build

# Bounded fuzz runs from the seeds, alone: each fuzzer for FUZZ_SECONDS.
fuzz: sanitized-build
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L fuzz

# The benchmarks, then one table of their figures beside their aims and the
# wire time (tests/bench/bench_table.py, from the results kept as
# build/bench-results.json). BENCH_ARGS reaches the benchmark program, e.g.
# BENCH_ARGS=--benchmark_filter=Download. A benchmark that failed fails the
# target, after the table; a missed aim does not.
bench:
	@$(INSTALL_PACKAGES) bench
	@$(CONFIGURE) $(BUILD) $(NATIVE_FULL)
	cmake --build $(BUILD) -j $(JOBS) --target zuv_bench
	@rm -f $(BUILD)/bench-results.json; status=0; \
	$(BUILD)/tests/bench/zuv_bench --benchmark_out=$(BUILD)/bench-results.json \
	  --benchmark_out_format=json $(BENCH_ARGS) || status=1; \
	echo; python3 tests/bench/bench_table.py $(BUILD)/bench-results.json || status=1; \
	exit $$status

# zuvdigi and zuvsim alone, then the soak: one summary of every session; a
# hang, a false success by the host or any other broken rule fails the
# target and names the seed that shows it again (`soak.py --seeds N`).
soak:
	@$(INSTALL_PACKAGES) soak
	@$(CONFIGURE) $(BUILD) $(NATIVE_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target zuvdigi zuvsim
	$(SOAK) --sim $(BUILD)/sim/zuvsim --program $(BUILD)/zuvdigi

# The same on the sanitized build's zuvdigi and zuvsim: a finding in either
# is a broken rule too.
soak-sanitized:
	@$(INSTALL_PACKAGES) soak fuzz
	@$(CONFIGURE) $(ASAN_BUILD) $(SANITIZED)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target zuvdigi zuvsim
	$(SOAK) --sim $(ASAN_BUILD)/sim/zuvsim --program $(ASAN_BUILD)/zuvdigi

# zuvdigi.exe, cross-built with mingw-w64 into $(BUILD)/win: the tree the
# suites under Wine and the Windows zip share.
windows:
	@$(INSTALL_PACKAGES) windows
	@$(CONFIGURE) $(BUILD) $(NATIVE_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target zuvdigi_win

# The Debian package of the native build and the zip of the Windows cross
# build, each in its build's packages/ folder.
package:
	@$(INSTALL_PACKAGES) package
	@$(CONFIGURE) $(BUILD) $(NATIVE_FIRST)
	cmake --build $(BUILD) -j $(JOBS) --target all zuvdigi_win
	cd $(BUILD) && cpack -G DEB -B packages
	cd $(BUILD)/win && cpack -G ZIP -B packages

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
