# The two commands users need: `make demo` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# How long each harness runs; FUZZERS narrows the run to some (json jmespath output
# host_records command_line service_config).
FUZZ_SECONDS ?= 60
FUZZERS ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build deps configure test test-sanitize fuzz demo bench clean format

all: build

deps:
	scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DVAULTRY_SANITIZE=ON -DVAULTRY_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The libFuzzer harnesses of fuzz/: a clang build of the libraries they exercise and the
# harnesses alone, then each run for FUZZ_SECONDS (see fuzz/README.md).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVAULTRY_FUZZ=ON -DVAULTRY_BUILD_TESTS=OFF -DVAULTRY_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZERS)

# The tour needs only the plug-in and the emulator, not the tests.
demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target vaultry vaultry-emulator vaultry-render
	scripts/demo $(BUILD)

bench: build
	bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

format:
	find src tools tests bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format -i
