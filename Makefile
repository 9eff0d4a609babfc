# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run demo bench clean armhf armhf-screen

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	@cmake --build $(BUILD) --target demo

run: demo
	@./scripts/run-demo.sh $(BUILD)

bench: deps
	@cmake -S . -B $(BUILD) -DTESTERUI_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

# The board's build: cross-built for 32-bit ARM and tested under qemu-arm
# (minutes, about half a gigabyte under build-armhf/; not part of CI).
armhf:
	@JOBS=$(JOBS) ./scripts/armhf/armhf.sh

# testerui on a stand-in 320x240 framebuffer, saved as build-armhf/first-screen.png.
armhf-screen:
	@./scripts/armhf/first-screen.sh

clean:
	rm -rf $(BUILD)
