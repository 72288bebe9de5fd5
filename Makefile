# Front door of the build. `make` builds every program into build/bin/, `make test` runs every
# test (normal and sanitizer builds), `make demo` runs the demo station.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps test test-normal test-sanitize fuzz bench demo clean

all: deps build/build.ninja
	ninja -C build

deps:
	@tools/install-deps

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build-sanitize/build.ninja:
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV2_SANITIZE=ON $(CMAKE_FLAGS)

build-fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV2_FUZZ=ON $(CMAKE_FLAGS)

test: deps test-normal test-sanitize fuzz

test-normal: build/build.ninja
	ninja -C build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize/build.ninja
	ninja -C build-sanitize
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target runs for a short, bounded time; a crash fails the run.
fuzz: build-fuzz/build.ninja
	ninja -C build-fuzz
	tools/run-fuzzers build-fuzz

bench: all
	tools/run-benchmarks build

demo: all
	tools/demo

clean:
	rm -rf build build-sanitize build-fuzz
