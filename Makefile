# Front door of the build: every target is phony, so each one brings build/ up to date.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build play test bench check fuzz install deb clean

all: build

deps:
	@sh tools/ensure-packages

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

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

# The program to $(PREFIX)/games, its manual page to $(PREFIX)/share/man/man6; DESTDIR stages.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# $(BUILD)/klavo_VERSION_ARCH.deb, for: apt-get install ./klavo_*.deb
deb: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
