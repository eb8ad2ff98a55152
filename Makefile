# Thin front door over scripts/setup, CMake and CTest.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build test bench clean

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/tovra-bench

clean:
	rm -rf $(BUILD)
