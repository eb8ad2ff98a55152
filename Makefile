# Thin front door over scripts/setup, CMake and CTest.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: setup build test bench clean run fuzz windows installer package soak screenshots

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The Windows program, cross-built with mingw-w64: $(WINDOWS_BUILD)/tovra-journal.exe.
windows: setup
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tovra-journal

# The Windows installer (NSIS): $(WINDOWS_BUILD)/tovra-journal-setup.exe.
installer: windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target installer

# The Debian package: $(BUILD)/tovra-journal_<version>_amd64.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# Both builds' tests; the Windows ones run under Wine. Fails when either fails.
test: build windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS); linux=$$?; \
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS); windows=$$?; \
	[ $$linux -eq 0 ] && [ $$windows -eq 0 ]

bench: build
	$(BUILD)/tovra-bench
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) node tests/bench/page_bench.mjs
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) node tests/bench/report_bench.mjs
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) node tests/bench/statement_bench.mjs
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) node tests/bench/typing_bench.mjs
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) node tests/bench/bridge_bench.mjs
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) xvfb-run -a -s "-screen 0 1440x900x24" node tests/bench/startup_bench.mjs
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) xvfb-run -a -s "-screen 0 1440x900x24" node tests/bench/window_bench.mjs

# The JSON scanner under libFuzzer for FUZZ_SECONDS (clang); not part of `make test`.
FUZZ_SECONDS ?= 300
fuzz: setup
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTOVRA_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target tovra-fuzz-json
	mkdir -p build-fuzz/corpus
	build-fuzz/tovra-fuzz-json -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 build-fuzz/corpus tests/fuzz/seeds

# Long fault runs; not part of `make test` (which runs short ones). Each line is one run.
# The crash tests: tovra-bridge killed SOAK_KILLS times during saves and start-ups,
# and a restore killed SOAK_KILLS / 10 times.
SOAK_KILLS ?= 1000
# Random use of the page against a model: SOAK_MODEL_RUNS sequences.
SOAK_MODEL_RUNS ?= 300
soak: build
	$(BUILD)/tovra-crash-saves --kills $(SOAK_KILLS)
	$(BUILD)/tovra-crash-restore --kills $$(( $(SOAK_KILLS) / 10 ))
	TOVRA_BUILD_DIR=$(abspath $(BUILD)) TOVRA_MODEL_RUNS=$(SOAK_MODEL_RUNS) node --test tests/page/model.test.mjs

# The real window's screenshots (both themes, 1440 and 900 px wide): $(BUILD)/screenshots/.
screenshots: build
	tools/screenshots.sh $(BUILD)/tovra-journal $(BUILD)/screenshots

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)

# Opens the app; without a display it runs under a virtual one (Xvfb) and says so.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/tovra-journal; \
	else \
	  echo "make run: no display found; starting tovra journal under Xvfb (a virtual display, nothing will be visible)"; \
	  xvfb-run -a -s "-screen 0 1440x900x24" $(BUILD)/tovra-journal; \
	fi
