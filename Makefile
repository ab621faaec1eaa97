# The project's three entry points. Each installs what is missing, configures
# and builds first.
#   make run    builds and plays samples/ (in a window, or headless with a
#               screenshot when there is no display)
#   make test   builds and runs every test through ctest
#   make bench  builds and runs every benchmark in bench/
#   make test-asan  the whole test suite built with AddressSanitizer and
#               UndefinedBehaviorSanitizer (in build-asan)
#   make fuzz   builds the fuzz targets with clang and libFuzzer (in
#               build-fuzz) and runs each for FUZZ_RUNS executions,
#               FUZZ_JOBS at a time, in a read-only sandbox (scripts/run-fuzz)

BUILD_DIR   ?= build
BUILD_TYPE  ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS        ?= $(shell nproc)
ASAN_BUILD_DIR ?= build-asan
FUZZ_RUNS   ?= 1000000
FUZZ_JOBS   ?= 3
FUZZ_TARGETS ?=

.PHONY: all deps configure build test test-asan fuzz run bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 \
		|| { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300

# Undefined behaviour stops a test with its stack; leaks and reports in code
# that is not ours are suppressed (tests/support/*.supp). ASAN_TESTS names a
# subset: test executables (and "fuzzers" for the fuzz replays), whose tests
# alone are built and run.
ASAN_TESTS ?=
test-asan:
	@$(MAKE) --no-print-directory configure BUILD_DIR=$(ASAN_BUILD_DIR) \
		CMAKE_FLAGS="-DE2D_SANITIZE=address,undefined -DE2D_BUILD_BENCH=OFF $(CMAKE_FLAGS)"
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) $(if $(ASAN_TESTS),--target $(ASAN_TESTS))
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/tests/support/ubsan.supp \
		ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 300 \
		$(if $(ASAN_TESTS),-L '^($(subst $(eval) ,|,$(patsubst fuzzers,fuzz,$(ASAN_TESTS))))$$')

fuzz: deps
	@FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_TARGETS="$(FUZZ_TARGETS)" JOBS=$(JOBS) scripts/run-fuzz

run: build
	@scripts/run-game $(BUILD_DIR)

bench: build
	@scripts/run-bench $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
