# Rugandor: `make` builds the program, `make run` builds and starts it, `make test` builds and
# runs every test, `make package` builds the Debian package, `make install` installs
# (PREFIX=/usr/local, DESTDIR for a staging folder) and `make uninstall` takes it back,
# `make dist` makes the source tarball, `make web` builds the web page in build/web/ (needs
# emscripten and npm), `make windows` cross-builds build/windows/rugandor.exe (needs mingw-w64).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# The test presets carry the output, the timeout and the sanitizer settings.
CTEST = ctest -j $(JOBS) --preset
PREFIX ?= /usr/local
VERSION := $(shell sed -n '/^project/s/.* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

# The release build is the package's: Debian's hardening flags where dpkg-buildflags is there
# (fortify, stack protector, relro and bind-now, PIE; a packager's DEB_BUILD_MAINT_OPTIONS and
# DEB_*FLAGS_* still apply), and no build path in the binary.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS='hardening=+all $(DEB_BUILD_MAINT_OPTIONS)' dpkg-buildflags --get
ifneq ($(shell command -v dpkg-buildflags),)
RELEASE_CXXFLAGS := $(shell $(BUILDFLAGS) CPPFLAGS) $(shell $(BUILDFLAGS) CXXFLAGS)
RELEASE_LDFLAGS := $(shell $(BUILDFLAGS) LDFLAGS)
endif
RELEASE_CXXFLAGS += -ffile-prefix-map=$(CURDIR)=.

.PHONY: all run build web serve windows package dist test test-unit test-asan test-arm64 test-windows fuzz fuzz-smoke bench deps \
  install uninstall clean

all: build

run: build
	./build/release/rugandor

build:
	cmake --preset release -DRUGANDOR_TESTS=OFF -DCMAKE_CXX_FLAGS="$(RELEASE_CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(RELEASE_LDFLAGS)" >/dev/null
	cmake --build --preset release -j $(JOBS)

# The static folder of the web page: serve build/web/ with any web server.
web:
	@command -v emcmake >/dev/null || { echo "make web needs emscripten (apt-get install emscripten)" >&2; exit 1; }
	emcmake cmake -S . -B build/emscripten -DCMAKE_BUILD_TYPE=Release -DRUGANDOR_TESTS=OFF \
	  -DRUGANDOR_WEB_DIR=$(CURDIR)/build/web >/dev/null
	cmake --build build/emscripten -j $(JOBS)

# Builds the page and serves build/web/ on http://127.0.0.1:$(PORT)/ with the precompressed
# copies, the right types and cache headers (web/serve.py, Python's standard library).
PORT ?= 8000
serve: web
	python3 web/serve.py --port $(PORT) build/web

# The Windows console program, statically linked: it needs no DLL beyond the system's.
windows:
	@command -v x86_64-w64-mingw32-g++-posix >/dev/null || { echo "make windows needs mingw-w64 (apt-get install g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
	cmake --preset windows -DRUGANDOR_TESTS=OFF -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$(CURDIR)=." >/dev/null
	cmake --build build/windows -j $(JOBS) --target rugandor

deps:
	bash tests/install-deps.sh

# Everything: the suite with warnings as errors, the same suite under the address and
# undefined-behaviour sanitizers, the pure parts on ARM64, the Windows program under wine,
# and a short fuzzing run.
test: deps
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	$(CTEST) ci
	$(MAKE) test-asan
	bash tests/cross/run_aarch64.sh
	bash tests/cross/run_strict_posix.sh
	@if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then $(MAKE) windows; \
	else echo "make windows: skipped: no mingw-w64"; fi
	bash tests/cross/run_windows.sh
	$(MAKE) fuzz-smoke

test-unit:
	cmake --preset ci -DRUGANDOR_E2E=OFF
	cmake --build --preset ci -j $(JOBS) --target unit_tests
	$(CTEST) ci -R '^[A-Za-z]'

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	$(CTEST) asan

test-arm64:
	bash tests/cross/run_aarch64.sh

test-windows:
	bash tests/cross/run_windows.sh

fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

fuzz-smoke:
	bash fuzz/run.sh 30

bench: deps
	bash bench/run.sh

# The Debian package, as build/release/rugandor_VERSION_ARCH.deb.
package: build
	cd build/release && cpack -G DEB

# The release tarball of the last commit, as build/rugandor-VERSION.tar.gz with the folder
# rugandor-VERSION/: it builds without git, and carries the commit's time as its
# source-date-epoch for a reproducible package.
dist:
	@git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "make dist needs the git checkout" >&2; exit 1; }
	@git diff --quiet HEAD || echo "make dist: changes not committed are left out" >&2
	mkdir -p build/dist
	git log -1 --format=%ct > build/dist/source-date-epoch
	git archive --format=tar --prefix=rugandor-$(VERSION)/ --add-file=build/dist/source-date-epoch HEAD \
	  | gzip -9 -n > build/rugandor-$(VERSION).tar.gz
	@echo build/rugandor-$(VERSION).tar.gz

install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# Removes what `make install` with the same PREFIX and DESTDIR put in place: the files that
# an install into an empty folder makes, and the program's own doc folder.
uninstall: build
	@stage="$$(mktemp -d)" && trap 'rm -rf "$$stage"' EXIT && \
	DESTDIR="$$stage" cmake --install build/release --prefix "$(PREFIX)" >/dev/null && \
	cd "$$stage" && find . ! -type d | sed 's|^\.||' | while read -r file; do \
	  echo "rm -f $(DESTDIR)$$file"; rm -f "$(DESTDIR)$$file" || exit 1; done && \
	find . -depth -type d -path '*/doc/rugandor' | sed 's|^\.||' | while read -r dir; do \
	  rmdir "$(DESTDIR)$$dir" 2>/dev/null || true; done

clean:
	rm -rf build
