# Thin front door over scripts/setup, CMake and CTest.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build test bench clean run

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/tovra-bench
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) node tests/bench/page_bench.mjs

clean:
	rm -rf $(BUILD)

# Opens the app; without a display it runs under a virtual one (Xvfb) and says so.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/tovra-journal; \
	else \
	  echo "make run: no display found; starting tovra journal under Xvfb (a virtual display, nothing will be visible)"; \
	  xvfb-run -a -s "-screen 0 1440x900x24" $(BUILD)/tovra-journal; \
	fi
