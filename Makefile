# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps run-deps configure build test run tour demo bench clean

all: build

deps:
	@./scripts/install-deps.sh

# What `make run` needs beyond the build: the private X screen, its VNC
# export and the browser viewer, for machines without a display.
run-deps:
	@./scripts/install-deps.sh --run

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	@cmake --build $(BUILD) --target demo

run: demo run-deps
	@./scripts/run-demo.sh $(BUILD)

# A scripted walk over the screens, offscreen: $(BUILD)/screens/tour-*.png
# and $(BUILD)/screens/index.html.
tour: demo
	@cd $(BUILD)/demo-install && QT_QPA_PLATFORM=offscreen $(abspath $(BUILD))/testerui-tour $(CURDIR)/demo/tour.txt $(abspath $(BUILD))/screens

bench: deps
	@cmake -S . -B $(BUILD) -DTESTERUI_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

clean:
	rm -rf $(BUILD)
