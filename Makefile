# Everyday commands; CMake does the real work.
PRESET  ?= default
BUILD   := build/$(PRESET)
DEPS    := tools/ensure-deps.sh
# How long `make fuzz` runs each fuzz target; `make test` runs each briefly.
FUZZ_SECONDS       ?= 180
FUZZ_SMOKE_SECONDS ?= 6

.PHONY: all deps configure build run test bench clean fuzz fuzz-build fuzz-smoke test-sanitize

all: build

deps:
	@$(DEPS) build ui bench

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# The window's texts are Chinese: a desktop without a CJK font shows boxes,
# and Qt's own texts (menus, buttons) need its translations.
run: build
	@$(DEPS) run
	$(BUILD)/ui/korvel

test: build
	@ctest --preset $(PRESET)
	@$(MAKE) --no-print-directory fuzz-smoke

bench: build
	$(BUILD)/bench/korvel-bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/korvel-ui-bench
	bench/cli_bench.sh $(BUILD)/cli/korvel-cli
	@$(DEPS) window-bench
	bench/ui_live_bench.py $(BUILD)/ui/korvel

# Fuzz targets: clang with libFuzzer, AddressSanitizer and UBSan, in build/fuzz.
fuzz-build:
	@$(DEPS) build fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

fuzz-smoke: fuzz-build
	@fuzz/run.sh build/fuzz $(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	@fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Every test, the window's included, under AddressSanitizer, LeakSanitizer and
# UBSan, in build/sanitize.
test-sanitize:
	@$(DEPS) build ui
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize
	@ctest --preset sanitize

clean:
	rm -rf build
