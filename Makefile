# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
, := ,
empty :=
space := $(empty) $(empty)
CMAKE_FLAGS ?=

# ccache finds a build of another checkout of the project (CI clones afresh).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps run-deps configure build test test-run build-sanitize test-sanitize test-sanitize-run test-tsan check-headers ci-cost fuzz run tour explore demo bench clean armhf armhf-screen held-keys

all: build

deps:
	@./scripts/install-deps.sh

# What `make run` needs beyond the build: the private X screen, its VNC
# export and the browser viewer, for machines without a display.
run-deps:
	@./scripts/install-deps.sh --run

# A tree is configured once: afterwards the build re-runs CMake by itself
# when a CMakeLists.txt or a globbed folder changes. CMAKE_FLAGS configures
# again, to change the cache.
# A new tree is built by Ninja where it is installed: the Makefiles' own
# steps (a CMake process to print each line, to scan each target's
# dependencies) cost a third of a cold build's CPU time on top of the
# compiles. A tree keeps the generator it was made with.
GENERATOR ?= $(if $(shell command -v ninja),Ninja,Unix Makefiles)
# configure_once <build folder> <cmake arguments...>
configure_once = if [ ! -f $(1)/CMakeCache.txt ]; then \
	cmake -S . -B $(1) -G "$(GENERATOR)" $(2) $(CMAKE_FLAGS) >/dev/null; \
	elif [ -n "$(strip $(CMAKE_FLAGS))" ]; then \
	cmake -S . -B $(1) $(2) $(CMAKE_FLAGS) >/dev/null; fi

# The benches build in their own folder (make bench): a tree an older
# `make bench` configured with them has them turned off again.
configure: deps
	@$(call configure_once,$(BUILD))
	@if grep -qs '^TESTERUI_BENCH:BOOL=ON' $(BUILD)/CMakeCache.txt; then \
		cmake -S . -B $(BUILD) -DTESTERUI_BENCH=OFF >/dev/null; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@$(MAKE) --no-print-directory test-run

# The suite of a tree already built. Its tests mostly wait (for the
# emulated module, for the screens' own pauses): on two cores, two tests at
# a time kept the cores a quarter busy, so twice as many tests run as there
# are jobs (on two pinned cores: 4 min 14 s instead of 7 min 39 s).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
test-run:
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS)

# The suite under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer,
# in a build folder of its own. Run by CI after `make test`.
ASAN_BUILD ?= build-asan
# QtTest's own watchdog (300 s a test function by default) would cut a long
# row short under the sanitizers, before its own waits decide: ctest's
# --timeout bounds the program.
SANITIZER_ENV = QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=900000 \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/support/ubsan.supp

# It links the test programs' objects of the plain build (built first) with
# sanitized rooms (cmake/testerui.cmake, TESTERUI_TEST_OBJECTS says why).
build-sanitize: build
	@$(call configure_once,$(ASAN_BUILD),-DTESTERUI_SANITIZE=address$(,)undefined \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DTESTERUI_TEST_OBJECTS=$(abspath $(BUILD)))
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	@$(MAKE) --no-print-directory test-sanitize-run

test-sanitize-run:
	@cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900

# The tests of the rooms that start threads under ThreadSanitizer: the module
# link, the selection screens (the service-function thread) and what the
# screens share (services), the dialogs, the diagnosis and road-test screens
# (the module session, the start-note reader),
# the manuals' screens and the main window (the module started on the
# emulator), the configuration's demo walks, the clock's and the message
# boxes' cross-thread calls. Not in CI: slow, and the system's Qt is not
# instrumented; see tests/support/tsan.supp.
# Child processes are started with plain fork(), which the sanitizer sees
# (scripts/fork-fallback.c says why).
TSAN_BUILD ?= build-tsan
# Only the test programs it runs (and what they need) are built.
TSAN_FOLDERS = link selection services dialogs session diagnosis roadtest infotecn shell config core widgets
# Tests of those folders that start no thread and cost the run more than
# their time limit under the sanitizer: the progressive page lays out long
# pages on the GUI thread alone (97 s on a busy machine plain, over 300 s
# under the sanitizer). Built with their folder's program, not run.
TSAN_SKIP = services/tst_textbrowsermap_progressive
TSAN_TARGETS = $(foreach l,$(TSAN_FOLDERS),tests_$(l))
test-tsan: deps
	@$(call configure_once,$(TSAN_BUILD),-DTESTERUI_SANITIZE=thread)
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	@cc -O2 -Wall -Wextra -shared -fPIC -o $(TSAN_BUILD)/fork-fallback.so scripts/fork-fallback.c -ldl
	@cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen LD_PRELOAD=$(abspath $(TSAN_BUILD))/fork-fallback.so \
		TSAN_OPTIONS="suppressions=$(CURDIR)/tests/support/tsan.supp die_after_fork=0 halt_on_error=1 ignore_noninstrumented_modules=1" \
		ctest --output-on-failure -j $(JOBS) -L '^($(subst $(space),|,$(strip $(TSAN_FOLDERS))))$$' \
		-E '^($(subst $(space),|,$(strip $(TSAN_SKIP))))$$' --timeout 900

# Every header of every room compiled on its own, in the plain tree: not part
# of `make build` and `make test` (a quarter of the build's compile time);
# CI (.ci/run) runs it after the build.
check-headers: configure
	@cmake --build $(BUILD) -j $(JOBS) --target headercheck

# What CI costs from an empty compiler cache: CPU seconds of the plain and the
# sanitizer build, wall time of each test run, the costliest compiles
# (scripts/ci-cost.sh; build-cost/ is emptied first). CPUS=0,1 pins it all to
# two cores, as a small CI machine has them: make ci-cost JOBS=2 CPUS=0,1
CPUS ?=
ci-cost: deps
	@JOBS=$(JOBS) CPUS=$(CPUS) ./scripts/ci-cost.sh build-cost

# The readers fed by libFuzzer (clang), FUZZ_SECONDS each, seeded from the
# demo installation. Not in CI.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DTESTERUI_SANITIZE=address,undefined -DTESTERUI_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target demo fuzzers
	@./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The programs `make run` and `make tour` use: the tests are not looked at,
# so a start with nothing changed costs seconds.
RUN_TARGETS = testerui testerui-tour modulesim demopack
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@cmake --build $(BUILD) --target demo >/dev/null

# ARGS go to the tester: make run ARGS=language=eng starts in English.
# RELAY=1 starts it with the PC relay on, which the report history's
# road-test row (the replay of a saved road test) needs.
# WEB_PORT and VNC_PORT choose the ports of the browser page (6080) and of
# the VNC export (5900 + display).
# The script takes the installation's lock first, then builds and packs
# (make demo) and starts the session under it: a session already running on
# the installation, or a port taken, stops the start before anything is
# built or packed, and two starts at once make one session. The script
# replaces the recipe's shell, so a SIGTERM to make reaches it and it ends
# its programs.
ARGS ?=
RELAY ?=
run: run-deps
	@TESTER_ARGS="$(ARGS)" RELAY="$(RELAY)" exec ./scripts/run-demo.sh $(BUILD) -- \
		$(MAKE) --no-print-directory demo BUILD=$(BUILD) JOBS=$(JOBS)

# A scripted walk over the screens, offscreen, with the module emulator and
# the demo's stand-ins for board commands: $(BUILD)/screens/tour/tour-*.png
# and $(BUILD)/screens/tour/index.html; a service-function run in
# $(BUILD)/screens/tour/function; the English start in $(BUILD)/screens/tour/english.
# The module emulator answers on the port main.ini names.
tour: demo
	@./scripts/run-tour.sh $(BUILD)

# Random keys over the whole tester (testerui-explore, README "Exploring by
# random keys"): walks of SEED, SEED+1, ... for SECONDS (one seed when 0),
# STEPS keys each, in LANGUAGE (ita, eng or both), each on a fresh demo
# installation against the module emulator; a violation is shrunk and
# written as a tour walk to $(BUILD)/explore-walks/. WALK=<file> replays a walk.
# EXPLORE_ARGS passes other options (--gap-ms 0, --no-shrink, --seeds 3,5).
SECONDS ?= 0
SEED ?= 1
STEPS ?= 150
LANGUAGE ?= both
WALK ?=
EXPLORE_ARGS ?=
explore: demo
	@cmake --build $(BUILD) -j $(JOBS) --target testerui-explore
	@./scripts/run-explore.sh $(BUILD) --seed $(SEED) --seconds $(SECONDS) --steps $(STEPS) \
		--language $(LANGUAGE) $(if $(strip $(WALK)),--walk $(abspath $(WALK))) $(EXPLORE_ARGS)

# Keys held over the boxes under Xvfb with the window system's auto-repeat,
# the tester pinned to one busy core: by hand, not in CI (a few minutes a
# box). HELD_KEYS_ARGS passes options (--idle, --trials N, --box NAME...;
# scripts/held-keys-check.sh --help).
held-keys: demo
	@./scripts/held-keys-check.sh $(HELD_KEYS_ARGS) $(BUILD)

# Every bench program to its end, headless as the tests run (a machine
# without a display is the usual case), in a build folder of its own: the
# plain tree's `make test` and `make run` never build the benches. A program
# fails when one of its benchmarks could not measure or a goal of it is "not
# measured"; a goal not met is printed "NOT met" and listed at the end
# (bench/run-all.sh). About 23 minutes, 9 of them bench_startup's tour
# memory. BENCHES names the programs to run (make bench
# BENCHES=bench_bulletin), BENCH_ARGS gives them arguments
# (BENCH_ARGS=--benchmark_filter=BM_BulletinLongestStep). bench_startup's
# screen under X wants Xvfb (make run-deps installs it): without it that goal
# is not measured, which fails the program.
BENCH_BUILD ?= build-bench
BENCHES ?=
BENCH_ARGS ?=
bench: deps
	@$(call configure_once,$(BENCH_BUILD),-DTESTERUI_BENCH=ON -DBUILD_TESTING=OFF)
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target $(if $(strip $(BENCHES)),$(BENCHES),benches)
	@QT_QPA_PLATFORM=offscreen BENCHES="$(BENCHES)" ./bench/run-all.sh $(BENCH_BUILD) $(BENCH_ARGS)

# The board's build: cross-built for 32-bit ARM and tested under qemu-arm
# (minutes, about half a gigabyte under build-armhf/; not part of CI).
armhf:
	@JOBS=$(JOBS) ./scripts/armhf/armhf.sh

# testerui on a stand-in 320x240 framebuffer, saved as build-armhf/first-screen.png.
armhf-screen:
	@./scripts/armhf/first-screen.sh

clean:
	rm -rf $(BUILD)
