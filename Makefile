# SPDX-License-Identifier: GPL-2.0-or-later
# The commands a newcomer needs: `make demo`, `make check` while working, `make test` before a
# merge.

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
TIDY_BUILD ?= build-tidy
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
BENCH_PHOTOS ?= 200
BENCH_ROUNDS ?= 5
BENCH_RESULTS ?= $(BENCH_BUILD)/bench-results.md
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 20
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build check test test-normal test-asan test-tsan tidy fuzz-build fuzz test-fuzz
.PHONY: checkers package test-package demo screenshot bench-deps bench clean

# One target at a time, even under make -j: each stage already keeps every core busy (ninja and
# CTest get -j $(JOBS)), test's log must end with the normal build's CTest summary, and
# otherwise clean could empty a build folder while another target builds in it, or the
# install-deps.sh of bench or screenshot run apt while that of deps holds its lock.
.NOTPARALLEL:

all: build

deps:
	./scripts/install-deps.sh

# The checkers the themes' browser tests run, html-validate and axe-core, at the versions
# tests/browser/package-lock.json pins, in the build folder, where the tests look for them.
# Installed once: after that the script sees they are there and needs no network.
checkers:
	./scripts/install-deps.sh checkers $(BUILD)/checkers

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVELLUMIX_SANITIZE=ON \
	  -DVELLUMIX_BROWSER_TESTS=OFF

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMIX_TSAN=ON \
	  -DVELLUMIX_BROWSER_TESTS=OFF

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELLUMIX_BUILD_FUZZERS=ON \
	  -DVELLUMIX_BUILD_GUI=OFF -DVELLUMIX_BUILD_TESTS=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only this build runs the themes' browser checks: the pages are the same in every build, and
# the sanitizer builds configure without them.
test-normal: build checkers
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The loop while you work: the normal build and its tests, and nothing else.
check: test-normal

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer on every test but the heavy ones, chosen by CTest label: CMakeLists.txt labels
# each unit and end-to-end test "threads" unless it is in `heavy_tests` (huge pictures, huge
# templates, a run killed part way: minutes under it, and no thread the others do not start), and
# the window's tests "gui", whose builds run on a thread of their own. So a new suite is covered
# without being listed anywhere; forgetting it can only cost time.
# --no-tests=error: a selection that came out empty fails rather than passes.
# Qt's libraries are not instrumented; tests/sanitizers/tsan-qt.supp leaves them out and
# nothing else. Address randomisation is turned off, since ThreadSanitizer cannot map its shadow
# memory under the widest randomisation some kernels use.
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan-qt.supp
test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vellumix_tests vellumix_e2e_tests vellumix_gui_tests
	$(TSAN_ENV) setarch $$(uname -m) -R \
	  ctest --test-dir $(TSAN_BUILD) -L '^(threads|gui)$$' --no-tests=error --output-on-failure \
	  -j $(JOBS)

# clang-tidy with the checks of .clang-tidy over every source the build compiles (benchmarks
# included); any finding fails. Configuring writes the compile commands it reads, and nothing
# needs building: no source includes a generated file. Sources and headers are matched from this
# folder down (TOP_RE is its path as a regular expression): a clone in a folder that is itself
# called src, such as ~/src/vellumix, would otherwise also bring in the generated moc files under
# $(TIDY_BUILD)/, which are not ours to fix, and the headers of tests/ and bench/.
TOP_RE := $(shell printf '%s' '$(CURDIR)' | sed 's/[][\.^$$*+?(){}|]/\\&/g')
$(TIDY_BUILD)/build.ninja:
	cmake -S . -B $(TIDY_BUILD) $(CMAKE_GEN) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVELLUMIX_BUILD_BENCH=ON

tidy: deps $(TIDY_BUILD)/build.ninja
	run-clang-tidy -p $(TIDY_BUILD) -quiet -j $(JOBS) -header-filter='^$(TOP_RE)/src/' \
	  '^$(TOP_RE)/(src|tests|bench)/.*\.cpp$$'

# libFuzzer on the project file, template and name parsers and the JPEG reader, under
# AddressSanitizer and UndefinedBehaviorSanitizer (fuzz/): each target replays its kept findings,
# then fuzzes for FUZZ_SECONDS from a scratch copy of its seeds. Fails when a target finds a
# problem, and names the input.
fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vellumix_fuzzers

fuzz: fuzz-build
	./scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	./scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS)

# The Debian package, made by CPack into $(PACKAGE_BUILD)/package/, from a build folder of its
# own configured for /usr: the man pages and both programs' --help name the prefix, so it is
# compiled in, and a build for the package would otherwise leave $(BUILD) installing into /usr
# instead of /usr/local. It builds no tests, as the package holds none and test-package needs
# only the .deb: it looks inside the package and builds its sample album from an unpacked copy.
# Nor debug information, which CPack strips anyway: without -g the compiler makes the same code,
# in a quarter less time. An older version's package is removed first, so the folder holds the
# one just made.
$(PACKAGE_BUILD)/build.ninja:
	cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_GEN) -DCMAKE_INSTALL_PREFIX=/usr -DVELLUMIX_BUILD_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -DNDEBUG'

package: deps $(PACKAGE_BUILD)/build.ninja
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/package/vellumix_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB

test-package: package
	./scripts/package-test.sh $(PACKAGE_BUILD)

# The sanitizer, fuzzer, clang-tidy and package runs come first so that the log ends with the
# normal build's CTest summary.
test: test-asan test-tsan test-fuzz tidy test-package test-normal

# The sample album, built in a copy of examples/ in $(DEMO), so the source tree stays clean: the
# project's OutputDir is album/, beside it.
DEMO = $(BUILD)/demo
demo: build
	rm -rf $(DEMO)
	mkdir -p $(DEMO)
	cp -r examples/. $(DEMO)/
	rm -rf $(DEMO)/album
	cd $(DEMO) && $(abspath $(BUILD))/vellumix-cli sample.prj
	@echo
	@echo "The sample album: $(abspath $(DEMO))/album/index.html"

# Whole albums timed side by side with the decode floor, vipsthumbnail and ImageMagick, on real
# photos from two Debian wallpaper packages (downloaded and unpacked into $(BENCH_BUILD), never
# installed), in a release build of its own. The table goes to BENCH_RESULTS. BENCH_PHOTOS=2000
# times a corpus ten times larger; BENCH_ROUNDS sets how many rounds the medians are taken over.
$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVELLUMIX_BUILD_BENCH=ON \
	  -DVELLUMIX_BUILD_TESTS=OFF -DVELLUMIX_BUILD_GUI=OFF

bench-deps:
	./scripts/install-deps.sh bench

bench: bench-deps $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target album_bench preview_bench
	./scripts/bench-corpus.sh $(BENCH_BUILD)/corpus
	$(BENCH_BUILD)/album_bench --photos $(BENCH_PHOTOS) --rounds $(BENCH_ROUNDS) \
	  --packages $(BENCH_BUILD)/corpus/extracted --work $(BENCH_BUILD)/bench-work \
	  --results $(BENCH_RESULTS)
	$(BENCH_BUILD)/preview_bench --photos $(BENCH_PHOTOS) --work $(BENCH_BUILD)/bench-work \
	  --results $(BENCH_RESULTS)

# Pictures of the desktop program after a build of the sample album, with its menu open, and of
# that album in a browser.
screenshot: build
	./scripts/install-deps.sh screenshot
	./scripts/screenshot.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(TIDY_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) \
	  $(PACKAGE_BUILD)
