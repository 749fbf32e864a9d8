# Everyday commands; CMake does the real work.
PRESET  ?= default
BUILD   := build/$(PRESET)
DEPS    := tools/ensure-deps.sh

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@$(DEPS) build ui bench

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	$(BUILD)/ui/korvel

test: build
	@ctest --preset $(PRESET)

bench: build
	$(BUILD)/bench/korvel-bench
	bench/cli_bench.sh $(BUILD)/cli/korvel-cli

clean:
	rm -rf build
