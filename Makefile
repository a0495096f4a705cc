# The two commands users need: `make demo` and `make test`.
#
# Every build directory below is configured with CMAKE_FLAGS, and configured afresh when
# those flags differ from the ones it was last configured with, so `make build
# CMAKE_FLAGS=...` takes effect in an existing directory (including a flag taken away).
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
RELEASE_BUILD ?= build-release
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
# The programs alone, optimised, for the demo, `make install` and `make package`.
PROGRAMS_BUILD ?= build-programs
# How long each harness runs; FUZZERS narrows the run to some (json jmespath output
# host_records command_line service_config).
FUZZ_SECONDS ?= 60
FUZZERS ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors for developers and CI; a packager running cmake directly only sees them.
WERROR ?= ON
# Where `make install` puts the programs.
PREFIX ?= /usr/local

# The flags each build directory is configured with.
build_flags = $(CMAKE_FLAGS)
sanitize_flags = -DVAULTRY_SANITIZE=ON -DVAULTRY_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
thread_flags = -DVAULTRY_THREAD_SANITIZE=ON -DVAULTRY_BUILD_BENCH=OFF $(CMAKE_FLAGS)
release_flags = -DCMAKE_BUILD_TYPE=Release -DVAULTRY_BUILD_BENCH=OFF $(CMAKE_FLAGS)
# Every file compiled on its own (no unity batches), so one that compiles only next to
# another fails here.
clang_flags = -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVAULTRY_BUILD_BENCH=OFF \
  -DVAULTRY_UNITY=OFF -DVAULTRY_PCH=ON $(CMAKE_FLAGS)
# Every library file on its own and without precompiled headers, so one that uses a
# header without including it fails here.
fuzz_flags = -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVAULTRY_FUZZ=ON \
  -DVAULTRY_BUILD_TESTS=OFF -DVAULTRY_BUILD_BENCH=OFF -DVAULTRY_UNITY=OFF -DVAULTRY_PCH=OFF \
  $(CMAKE_FLAGS)
programs_flags = -DCMAKE_BUILD_TYPE=Release -DVAULTRY_BUILD_TESTS=OFF -DVAULTRY_BUILD_BENCH=OFF \
  $(CMAKE_FLAGS)
PROGRAMS = vaultry vaultry-emulator vaultry-render

# $(call configure,DIR,FLAGS): configures DIR with FLAGS unless it already is.
define configure
	@flags='-G Ninja -DVAULTRY_WERROR=$(WERROR) $(2)'; \
	if [ ! -f $(1)/build.ninja ] || [ "$$(cat $(1)/make-flags 2>/dev/null)" != "$$flags" ]; then \
	  fresh=; [ -f $(1)/CMakeCache.txt ] && fresh=--fresh; \
	  echo "cmake $$fresh -S . -B $(1) $$flags"; \
	  cmake $$fresh -S . -B $(1) $$flags && echo "$$flags" > $(1)/make-flags; \
	fi
endef

# $(call ctest,DIR): runs every test of DIR.
ctest = cd $(1) && ctest --output-on-failure -j $(JOBS)

# $(call build_and_test,DIR,FLAGS): configures DIR, builds everything in it, runs its tests.
define build_and_test
	$(call configure,$(1),$(2))
	cmake --build $(1) -j $(JOBS)
	$(call ctest,$(1))
endef

.PHONY: all build deps deps-build configure programs test test-sanitize test-thread test-release test-clang fuzz demo \
  bench install package format format-check clean

all: build

# Everything the tests and benchmarks need as well.
deps:
	scripts/install-deps build test

# Only what building the three programs and their package needs.
deps-build:
	scripts/install-deps build

configure:
	$(call configure,$(BUILD),$(build_flags))

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps
	$(call build_and_test,$(BUILD),$(build_flags))

test-sanitize: deps
	$(call configure,$(SANITIZE_BUILD),$(sanitize_flags))
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1; $(call ctest,$(SANITIZE_BUILD))

# The tests of the code that runs threads, under ThreadSanitizer: the host's configuration
# store, the token managers' renewals in the background, the gzip producer and the
# hidden-input watcher. Only their test programs are built. The interrupt during hidden
# input is left out: ThreadSanitizer holds a signal back until the thread it landed on
# calls into an intercepted function, and the thread blocked in the C library's read
# never does.
THREAD_TEST_PROGRAMS = host_tests core_tests terminal_tests
THREAD_TESTS = ^(RepositoryTest|PluginConfigTest|PluginContextTest|IamServerTest|IamAuthenticatorTest|DunmereServerTest|GzipTest|RequestBuilderTest\.Gzip|BaseServiceServerTest\.Gzip|PromptTest\.HiddenInput)
test-thread: deps
	$(call configure,$(THREAD_BUILD),$(thread_flags))
	cmake --build $(THREAD_BUILD) -j $(JOBS) --target $(THREAD_TEST_PROGRAMS)
	export TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp"; \
	  $(call ctest,$(THREAD_BUILD)) -R '$(THREAD_TESTS)'

# The build a packager makes: optimised, no debug information.
test-release: deps
	$(call build_and_test,$(RELEASE_BUILD),$(release_flags))

test-clang: deps
	$(call build_and_test,$(CLANG_BUILD),$(clang_flags))

# The libFuzzer harnesses of fuzz/: a clang build of the libraries they exercise and the
# harnesses alone, then each run for FUZZ_SECONDS (see fuzz/README.md).
fuzz: deps
	$(call configure,$(FUZZ_BUILD),$(fuzz_flags))
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZERS)

programs: deps-build
	$(call configure,$(PROGRAMS_BUILD),$(programs_flags))
	cmake --build $(PROGRAMS_BUILD) -j $(JOBS) --target $(PROGRAMS) vaultry-docs

# The tour needs only the plug-in, the emulator and the renderer, not the tests.
demo: programs
	scripts/demo $(PROGRAMS_BUILD)

bench: build
	bench/run $(BUILD)

# The three programs (stripped), their manual pages and documentation under PREFIX (bin/,
# share/man/man1/, share/doc/vaultry/).
install: programs
	cmake --install $(PROGRAMS_BUILD) --prefix $(PREFIX) --strip

# A Debian package of the three programs, written to $(PROGRAMS_BUILD)/.
package: programs
	cd $(PROGRAMS_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD) \
	  $(PROGRAMS_BUILD)

sources = find src tools tests bench fuzz -name '*.h' -o -name '*.cpp'

format:
	$(sources) | xargs clang-format-14 -i

format-check:
	$(sources) | xargs clang-format-14 --dry-run -Werror
