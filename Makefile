# Front door of the build: every target is phony, so each one brings build/ up to date.
BUILD ?= build
CHECK_BUILD ?= build-check
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build play test bench check fuzz install deb clean

all: build

deps:
	@sh tools/ensure-packages

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DKLAVO_BENCH=OFF $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	@$(BUILD)/klavo $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark in one table against its targets: the micro-benchmarks, then the real program
# in a pseudo-terminal through two one-minute games, so it takes a few minutes. Not part of test.
bench: deps
	@cmake -S . -B $(BUILD) -G Ninja -DKLAVO_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target klavo klavo_bench
	@python3 bench/bench.py --build $(BUILD)

# Every test again with AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own;
# all but the Debian package's, whose check of its dependencies a sanitized program cannot pass.
check: deps
	@cmake -S . -B $(CHECK_BUILD) -G Ninja -DKLAVO_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(CHECK_BUILD) -j $(JOBS)
	@cd $(CHECK_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^Package\.E2E\.deb$$'

# Each libFuzzer target for FUZZ_SECONDS from its seed corpus, then the long soaks; needs clang.
fuzz: build
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKLAVO_FUZZ=ON \
	  -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@sh fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(BUILD)/klavo_tests

# The program to $(PREFIX)/games, its manual page to $(PREFIX)/share/man/man6; DESTDIR stages.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# $(BUILD)/klavo_VERSION_ARCH.deb, for: apt-get install ./klavo_*.deb
deb: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(FUZZ_BUILD)
