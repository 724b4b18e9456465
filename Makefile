# Front door of the build: every target is phony. Each first makes sure the Debian packages it
# needs are there (tools/ensure-packages installs the missing ones when run as root), then brings
# its build directory up to date.
BUILD ?= build
CHECK_BUILD ?= build-check
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
ARGS ?=

.PHONY: all build play test bench check fuzz install deb fresh-check clean

all: build

# A fresh build directory is set up for the program alone, which needs no test tools; `make test`
# adds the tests to it, and they stay in it for the targets that follow.
program_only = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
configure = cmake -S . -B $(BUILD) -G Ninja $(1) $(CMAKE_FLAGS) >/dev/null

build:
	@sh tools/ensure-packages play
	@$(call configure,-DKLAVO_BENCH=OFF $(program_only))
	@cmake --build $(BUILD) -j $(JOBS) --target klavo

# Plays in the current directory, which keeps the files. The game's own last screen is its
# report, so make adds no "Error 130" after Ctrl-C, nor a line after a message of the program's:
# make succeeds once the game has run, and the program's exit status is left in
# $(BUILD)/play.status.
play: build
	@$(BUILD)/klavo $(ARGS); echo $$? >$(BUILD)/play.status

test:
	@sh tools/ensure-packages test
	@$(call configure,-DKLAVO_BENCH=OFF -DBUILD_TESTING=ON)
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark in one table against its targets: the micro-benchmarks, then the real program
# in a pseudo-terminal through two one-minute games, so it takes a few minutes. Not part of test.
bench:
	@sh tools/ensure-packages bench
	@$(call configure,-DKLAVO_BENCH=ON $(program_only))
	@cmake --build $(BUILD) -j $(JOBS) --target klavo klavo_bench vt_replay bench_bare
	@python3 -B bench/bench.py --build $(BUILD)

# Every test again with AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own;
# all but the Debian package's, whose check of its dependencies a sanitized program cannot pass,
# and klavo.sh's, which builds a program of its own.
check:
	@sh tools/ensure-packages check
	@cmake -S . -B $(CHECK_BUILD) -G Ninja -DKLAVO_SANITIZE=ON -DBUILD_TESTING=ON \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(CHECK_BUILD) -j $(JOBS)
	@cd $(CHECK_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^(Package\.E2E\.deb|Checkout\.E2E\..*)$$'

# Each libFuzzer target for FUZZ_SECONDS from its seed corpus, then the long soaks of the tests
# in $(BUILD); needs clang.
fuzz:
	@sh tools/ensure-packages fuzz
	@$(call configure,-DKLAVO_BENCH=OFF -DBUILD_TESTING=ON)
	@cmake --build $(BUILD) -j $(JOBS) --target klavo_unit_tests
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKLAVO_FUZZ=ON \
	  -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@sh fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS) $(BUILD)/klavo_unit_tests

# The program to $(PREFIX)/games, its manual page to $(PREFIX)/share/man/man6; DESTDIR stages.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# $(BUILD)/klavo_VERSION_ARCH.deb, for: apt-get install ./klavo_*.deb
deb: build
	@sh tools/ensure-packages deb
	@cd $(BUILD) && cpack -G DEB

# The fresh-machine path of the README: a minimal Debian 12 built by debootstrap under
# $(BUILD)/fresh (kept, so a second run skips it), a clean clone of HEAD put into it, and
# ./klavo.sh play and ./klavo.sh test run there from nothing. As root; it takes some minutes and
# is not part of test. The chroot gets proc, sysfs and devpts instances of its own, unmounted on
# every way out.
fresh-check:
	@sh tools/ensure-packages fresh
	@sh tools/fresh-check $(BUILD)/fresh

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(FUZZ_BUILD)
