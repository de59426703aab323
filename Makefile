# The two commands: `make run` starts the window program, `make test` runs the whole test suite.
.PHONY: run test build deps test-deps bench clean

PRESET ?= default
BUILD_DIR := build/$(PRESET)

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh --test

build: deps
	cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j2

run: build
	@bash scripts/run-window.sh $(BUILD_DIR)

test: test-deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j2
	ctest --preset default -j2

bench: build
	$(BUILD_DIR)/bench/extract_bench 20000
	$(BUILD_DIR)/bench/report_bench

clean:
	rm -rf build
