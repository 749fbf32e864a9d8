# SPDX-License-Identifier: MIT
# Everyday commands; CMake does the real work.
PRESET  ?= default
BUILD   := build/$(PRESET)
DEPS    := tools/ensure-deps.sh
# How long `make fuzz` runs each fuzz target; `make test-sanitize` runs each briefly.
FUZZ_SECONDS       ?= 180
FUZZ_SMOKE_SECONDS ?= 6

# The Debian packages (libkorvel1, libkorvel-dev, python3-korvel, korvel-cli,
# korvel): built from a copy of the tree in build/deb/src, since
# dpkg-buildpackage writes the .debs beside the tree it builds.
DEB_DIR := build/deb
DEB_PROFILES = $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-Pnocheck)

.PHONY: all deps configure build run check abi-baseline test bench clean fuzz sanitize-build test-sanitize test-arm64 deb test-package test-wheel web test-web web-bench \
        test-extension bench-extension windows test-windows

all: build

deps:
	@$(DEPS) build archive ui python bench

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# The window's texts are Chinese: a desktop without a CJK font shows boxes,
# and Qt's own texts (menus, buttons) need its translations.
run: build
	@$(DEPS) run
	$(BUILD)/ui/korvel

# The quick loop while working: the optimised build's tests.  The packaging
# files' checks in ctest need the validators and man-db; the window's test
# through AT-SPI needs the accessibility bus and an X display, the error box's
# test on a real X display Xvfb, openbox and the X tools.
check: build
	@$(DEPS) package-checks atspi window-box crawl abi
	@ctest --preset $(PRESET)

# Records libkorvel's binary interface as this build has it (lib/abi), for
# `make check` to hold later builds against: after a deliberate change.
SOVERSION := $(shell sed -n 's/^set(KORVEL_SOVERSION \([0-9]*\))/\1/p' CMakeLists.txt)
abi-baseline: build
	@$(DEPS) abi
	abidw --headers-dir lib --no-corpus-path --no-show-locs --type-id-style hash \
	  $(BUILD)/lib/libkorvel.so.$(SOVERSION) >lib/abi/libkorvel.so.$(SOVERSION).abi

# Every test: the optimised build's, the package's, the wheel's, 64-bit ARM's, Windows',
# and all of them again under the sanitizers with each fuzz target run briefly, and the
# browser page's and the extension's tests; each stage's time at the end.
test:
	@MAKE="$(MAKE)" tools/make-stages.sh check test-web test-extension test-package test-wheel test-arm64 test-windows test-sanitize

bench: build
	$(BUILD)/bench/korvel-bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/korvel-ui-bench
	bench/cli_bench.sh $(BUILD)/cli/korvel-cli
	bench/scan_bench.sh $(BUILD)/cli/korvel-cli
	@$(DEPS) crawl
	bench/crawl_bench.sh $(BUILD)/cli/korvel-cli $(BUILD)/python/korvel-crawl $(BUILD)/python
	@$(DEPS) window-bench
	bench/ui_live_bench.py $(BUILD)/ui/korvel
	@$(MAKE) --no-print-directory web-bench
	bench/library_bench.py $(BUILD) build/web
	@$(MAKE) --no-print-directory bench-extension

# clang with AddressSanitizer, LeakSanitizer and UBSan, in build/sanitize;
# its fuzz targets are libFuzzer programs.
sanitize-build:
	@$(DEPS) build archive ui fuzz crawl
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize

# Every test, the window's included, under the sanitizers, then each fuzz
# target briefly; the decoder on the portable inner loops too (KORVEL_PORTABLE).
test-sanitize: sanitize-build
	@ctest --preset sanitize
	@fuzz/run.sh build/sanitize $(FUZZ_SMOKE_SECONDS)
	@KORVEL_PORTABLE=1 fuzz/run.sh build/sanitize $(FUZZ_SMOKE_SECONDS) fuzz_decode

fuzz: sanitize-build
	@fuzz/run.sh build/sanitize $(FUZZ_SECONDS)
	@KORVEL_PORTABLE=1 fuzz/run.sh build/sanitize $(FUZZ_SECONDS) fuzz_decode

# Core, korvel-cli and their tests cross-built for 64-bit ARM and run under
# qemu-aarch64, in build/arm64: the proof that the portable code works on
# another architecture.
test-arm64:
	@$(DEPS) build arm64
	@cmake --preset arm64 >/dev/null
	@cmake --build --preset arm64
	@ctest --preset arm64

# korvel-cli for 64-bit Windows, cross-built with mingw-w64 into
# build/windows: korvel-cli.exe and korvel-<version>-windows-x64.zip (with
# the Windows README, the browser page korvel.html, which `make web` builds
# first, the licence, the man page as HTML and the C library).
windows: web
	@$(DEPS) build windows
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows --target korvel_windows_package

# The Windows build's tests under wine, korvel-cli.exe in a console among
# them, and korvel-cli.exe held byte for byte to the Linux korvel-cli; in a
# wine prefix of its own, build/windows/wine, made on the first run.
test-windows: build windows
	@cmake --build --preset windows
	@tools/with-wine.sh ctest --preset windows

# korvel_<version>_<arch>.deb in build/deb.  The tests run in the package
# build unless DEB_BUILD_OPTIONS has nocheck.  debian/rules is a makefile too:
# this make's flags and variables stay out of it.
deb:
	@$(DEPS) build archive ui python package
	@rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/src
	@tar -c --exclude=./build --exclude=./.git . | tar -x -C $(DEB_DIR)/src
	cd $(DEB_DIR)/src && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS)" \
	  dpkg-buildpackage -b -us -uc -J2 $(DEB_PROFILES)
	@ls $(DEB_DIR)/*.deb

# Builds the .debs without their tests (ctest has just run them) and checks
# them: lintian, their files unpacked, and the C, Python and command-line
# checks run against what was unpacked.
test-package:
	@mkdir -p build && echo "Building the .debs without their tests (log: $(DEB_DIR).log)"
	@DEB_BUILD_OPTIONS="nocheck $(DEB_BUILD_OPTIONS)" $(MAKE) --no-print-directory deb >$(DEB_DIR).log 2>&1 || \
	  { tail -n 40 $(DEB_DIR).log; echo "make deb failed: see $(DEB_DIR).log"; exit 1; }
	@tests/package/check_deb.sh $(DEB_DIR)

# The Python package as a wheel (pyproject.toml, setup.py): built from its
# sdist in a scratch folder, installed by pip into a new venv and tested
# there, the core compiled in and no libkorvel; the build tree's korvel-cli
# is what its tests compare with.
test-wheel: build
	@$(DEPS) wheel python archive crawl
	@tests/package/wheel_test.sh $(BUILD)/cli/korvel-cli

# Everything browser-side, in build/web: libkorvel compiled to WebAssembly by
# Emscripten (preset web; its optimizer finds acorn through NODE_PATH), the
# npm package made of it (korvel-<version>.tgz, laid out in package/), the
# page (korvel.html: its style, scripts, worker and WebAssembly in one file),
# and the browser extension over the same package, for Chromium and for
# Firefox (extension-chromium/, extension-firefox/, and a zip of each).
web:
	@$(DEPS) web
	@NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build --preset web
	@python3 web/extension/package.py build/web/package build/web

# puppeteer-core and what it needs, pinned by web/package-lock.json; never a
# browser download (the tests drive Debian's chromium).
WEB_MODULES := web/node_modules/.package-lock.json
$(WEB_MODULES): web/package-lock.json
	@command -v npm >/dev/null || $(DEPS) npm
	@cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error

# The page's tests in headless Chromium (and some in Firefox ESR), opened
# from disk with every request that leaves it failing the test; and the npm
# package's, installed from its tarball into an empty folder.
test-web: build web $(WEB_MODULES)
	@KORVEL_CLI=$(BUILD)/cli/korvel-cli node --test web/tests/ web/npm/tests/

# The extension in headless Chromium and in Firefox ESR, its marks held
# against korvel-cli's native build.
test-extension: build web $(WEB_MODULES)
	@KORVEL_CLI=$(BUILD)/cli/korvel-cli node --test web/extension/tests/extension.test.mjs \
	  web/extension/tests/link_reader.test.mjs

# The page's benchmarks in headless Chromium, beside korvel-cli's figures.
web-bench: web build $(WEB_MODULES)
	node bench/web_bench.mjs $(BUILD)/cli/korvel-cli

# The extension's marking of large pages in headless Chromium.
bench-extension: web build $(WEB_MODULES)
	KORVEL_CLI=$(BUILD)/cli/korvel-cli node web/extension/bench/mark_bench.mjs

clean:
	rm -rf build
