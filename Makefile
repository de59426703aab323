# The two commands: `make run` starts the window program, `make test` runs the whole test suite.
.PHONY: run test build deps test-deps bench fuzz fuzz-build package package-test clean windows windows-test

PRESET ?= default
BUILD_DIR := build/$(PRESET)
# Seconds each fuzz target runs for `make fuzz`.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := docx_package docx_xml config reply split report review checker copy_views

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j2

run: build
	@bash scripts/run-window.sh $(BUILD_DIR)

# The suite twice: the developer build, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j2
	ctest --preset default -j2
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j2
	ctest --preset sanitize -j2

bench: build
	@bash scripts/install-deps.sh --bench
	$(BUILD_DIR)/bench/extract_bench 20000
	$(BUILD_DIR)/bench/report_bench bench/report_append_peer.py
	$(BUILD_DIR)/bench/review_bench
	$(BUILD_DIR)/bench/review_lo_bench
	$(BUILD_DIR)/bench/learn_bench
	$(BUILD_DIR)/bench/checker_bench 20000
	$(BUILD_DIR)/bench/store_bench
	$(BUILD_DIR)/bench/workbench_loop_bench 20000
	$(BUILD_DIR)/bench/workbench_corpus_bench ../shared/corpus/docx
	xvfb-run -a $(BUILD_DIR)/bench/window_start_bench $(BUILD_DIR)/src/chengwenxia $(BUILD_DIR)/src/chengwenxia-workbench

fuzz-build:
	@bash scripts/install-deps.sh --fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j2

# Each fuzz target for FUZZ_SECONDS, from seeds made of the fixtures and the shared documents.
fuzz: fuzz-build
	@bash scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

package: deps
	@bash scripts/install-deps.sh --package
	cmake --preset default >/dev/null
	cmake --build --preset default -j2
	cd build/default && cpack

# Installs the package into a fresh Debian 12 root (debootstrap) and runs the command line inside it.
package-test: package
	@bash scripts/package-test.sh build/default

clean:
	rm -rf build

# Windows: cross-built with mingw-w64 against the libraries scripts/windows-deps.sh builds once per machine
# (most of an hour); `make windows` packs build/windows/chengwenxia-<version>-windows-x64.zip and the installer
# chengwenxia-<version>-setup.exe, `make windows-test` runs them under wine. Neither is part of `make test`.
windows:
	@bash scripts/windows-build.sh

windows-test:
	@bash scripts/windows-test.sh
