# Rugandor: `make` builds the program, `make run` builds and starts it, `make test` builds and
# runs every test, `make package` builds the Debian package, `make install` installs what
# `make` built (prefix or PREFIX, /usr/local by default; DESTDIR for a staging folder) and
# `make uninstall` takes it back, `make dist` makes the source tarball, `make web` builds the
# web page in build/web/ (needs emscripten) and `make serve` serves it, `make windows`
# cross-builds build/windows/rugandor.exe (needs mingw-w64).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# The test presets carry the output, the timeout and the sanitizer settings.
CTEST = ctest -j $(JOBS) --preset
# GNU's lowercase prefix, or the uppercase one.
PREFIX ?= /usr/local
prefix ?= $(PREFIX)
VERSION := $(shell sed -n '/^project/s/.* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
# ON: the C++ runtime linked into the program; OFF: the shared libstdc++ (the package's).
RUGANDOR_STATIC_RUNTIME ?= ON

# The release build's flags, in this order on every compile: the project's own (-O3, or -O0
# with DEB_BUILD_OPTIONS=noopt, and no build path in the binary); then Debian's hardening
# flags where dpkg-buildflags is there (fortify, stack protector, relro and bind-now, PIE; its
# optimisation level, which then stands; a packager's DEB_BUILD_MAINT_OPTIONS and
# DEB_*FLAGS_* apply); then CPPFLAGS, CXXFLAGS and LDFLAGS from the environment or the command
# line, which have the last word.
comma := ,
BUILD_OPTIONS := $(subst $(comma), ,$(DEB_BUILD_OPTIONS))
OWN_OPTIMISATION := $(if $(filter noopt,$(BUILD_OPTIONS)),-O0,-O3)
DPKG_BUILDFLAGS ?= dpkg-buildflags
BUILDFLAGS = DEB_BUILD_OPTIONS='$(DEB_BUILD_OPTIONS)' \
  DEB_BUILD_MAINT_OPTIONS='hardening=+all $(DEB_BUILD_MAINT_OPTIONS)' $(DPKG_BUILDFLAGS) --get
ifneq ($(DPKG_BUILDFLAGS),)
ifneq ($(shell command -v $(DPKG_BUILDFLAGS)),)
DISTRIBUTION_CXXFLAGS := $(shell $(BUILDFLAGS) CPPFLAGS) $(shell $(BUILDFLAGS) CXXFLAGS)
DISTRIBUTION_LDFLAGS := $(shell $(BUILDFLAGS) LDFLAGS)
endif
endif
# CMake's own reading of CXXFLAGS and LDFLAGS is set aside (it would put them first).
CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=Release -DRUGANDOR_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$(CURDIR)=." \
  -DCMAKE_CXX_FLAGS_RELEASE="$(OWN_OPTIMISATION) -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS= \
  -DRUGANDOR_CXXFLAGS="$(strip $(DISTRIBUTION_CXXFLAGS) $(CPPFLAGS) $(CXXFLAGS))" \
  -DRUGANDOR_LDFLAGS="$(strip $(DISTRIBUTION_LDFLAGS) $(LDFLAGS))"

.PHONY: all run configure build web serve windows package dist test test-unit test-asan test-arm64 test-windows fuzz fuzz-smoke bench deps \
  install uninstall clean

all: build

run: build
	./build/release/rugandor

configure:
	$(CONFIGURE) -B build/release -DRUGANDOR_STATIC_RUNTIME=$(RUGANDOR_STATIC_RUNTIME) >/dev/null

build: configure
	cmake --build build/release -j $(JOBS)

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

# The Debian package, as build/package/rugandor_VERSION_ARCH.deb: the shared C++ runtime
# (the distribution's updates reach it), the documents in Debian's form, stripped unless
# DEB_BUILD_OPTIONS holds nostrip. The umask of 022 gives the package's archive members and
# folders the same modes for every builder.
package:
	umask 022 && $(CONFIGURE) -B build/package -DRUGANDOR_STATIC_RUNTIME=OFF \
	  -DRUGANDOR_DEBIAN_LAYOUT=ON >/dev/null
	umask 022 && cmake --build build/package -j $(JOBS)
	umask 022 && cd build/package && cpack -G DEB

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

# Both take what `make` built, and build nothing (see the script). Uninstall removes what
# `make install` with the same prefix and DESTDIR put in place, and then the folders that
# install made, once they are empty.
install uninstall:
	@sh cmake/make_install.sh $@ build/release "$(DESTDIR)" "$(prefix)"

clean:
	rm -rf build
