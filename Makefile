# The two commands of the README: `make run` posts the bundled example job,
# `make test` builds and runs every test (the plain, the sanitizer and the
# Windows build).
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/brackets.json

.PHONY: deps build run test test-default test-asan build-windows test-windows dist test-dist bench page-bench clean fuzz test-fuzz test-valgrind

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/korvante $(EXAMPLE) -o build/brackets.nc --plot build/brackets.html
	@cat build/brackets.nc
	@echo "the NC program: build/brackets.nc; its backplot: build/brackets.html (open it in a browser)"

test-default: build
	ctest --preset default -j $(JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# libFuzzer targets (clang 14) in build/fuzz: the job file reader, the hooks
# with host state of every kind, and ncplot's NC reader. test-fuzz runs them
# all at once for FUZZ_SECONDS each; a long run: make test-fuzz FUZZ_SECONDS=600.
FUZZ_SECONDS ?= 25
fuzz: deps
	@bash scripts/install-fuzz-deps.sh
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_job_file fuzz_hooks fuzz_nc_reader

test-fuzz: fuzz
	bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

# Memcheck of one whole example run of the plain build: no error, no leak.
test-valgrind: build
	@bash scripts/install-fuzz-deps.sh
	bash scripts/valgrind-example.sh build/default $(EXAMPLE)

# The Windows build (MinGW-w64), 64-bit and 32-bit: turretpost.dll and
# KORVANTE.exe, tested under Wine (wine64 and wine32, one prefix of its width
# per build folder) and against the Linux build.
build-windows: deps
	@bash scripts/install-windows-deps.sh
	cmake --preset mingw64 >/dev/null
	cmake --build --preset mingw64 -j $(JOBS)
	cmake --preset mingw32 >/dev/null
	cmake --build --preset mingw32 -j $(JOBS)

test-windows: build build-windows
	ctest --preset mingw64 -j $(JOBS)
	ctest --preset mingw32 -j $(JOBS)

# Release packages in $(DIST_DIR): turretpost-VERSION-windows-x64.zip,
# turretpost-VERSION-windows-x86.zip, turretpost-VERSION-linux-x86_64.tar.gz
# (from the build folder $(DIST_LINUX)) and SHA256SUMS.
DIST_DIR ?= build/dist
DIST_LINUX ?= build/default
DIST_LINUX_PREREQ ?= build
# The project's version as CMake read it from CMakeLists.txt.
VERSION = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw64/CMakeCache.txt)

dist: $(DIST_LINUX_PREREQ) build-windows
	rm -rf $(DIST_DIR)
	mkdir -p $(DIST_DIR)
	for b in $(DIST_LINUX) build/mingw64 build/mingw32; do \
	  cpack --config $$b/CPackConfig.cmake -B $(abspath $(DIST_DIR)) >/dev/null || exit 1; done
	rm -rf $(DIST_DIR)/_CPack_Packages
	cd $(DIST_DIR) && sha256sum turretpost-* >SHA256SUMS
	@cd $(DIST_DIR) && ls -l && cat SHA256SUMS

# Each package unpacked into an empty folder posts an example from there.
# (under the Wine and in the prefix of each Windows build folder)
wine_of = $(shell sed -n 's/^TURRETPOST_WINE:FILEPATH=//p' build/$(1)/CMakeCache.txt)
test-dist: dist
	sh scripts/wine-prefix.sh build/mingw64/wineprefix $(call wine_of,mingw64) win64
	sh scripts/wine-prefix.sh build/mingw32/wineprefix $(call wine_of,mingw32) win32
	sh tests/windows_proof/dist_test.sh --dist $(DIST_DIR) --version $(VERSION) \
	  --golden tests/golden/brackets.nc --examples examples \
	  --wine64 $(call wine_of,mingw64) --prefix64 build/mingw64/wineprefix \
	  --wine32 $(call wine_of,mingw32) --prefix32 build/mingw32/wineprefix

test: test-default test-asan test-windows test-dist test-valgrind test-fuzz

# The benchmark over generated jobs of 10^3 to 10^6 operations (a Release
# build in build/bench; Google Benchmark is installed only for it). Prints the
# table of the README. BENCH_SIZES=1000,10000 chooses the sizes.
bench: deps
	@bash scripts/install-deps.sh bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target turretpost korvante turretpost_bench
	./build/bench/bench/turretpost_bench

# The backplot page of a generated job of 10^6 operations in headless
# Chromium (never part of the tests: it takes a minute and a GiB).
page-bench: build
	mkdir -p build/default/plots
	./build/default/bench/jobgen 1000000 -o build/default/plots/million.json
	./build/default/korvante build/default/plots/million.json -o build/default/plots/million.nc \
	  --plot build/default/plots/million.html
	./build/default/korvante examples/brackets.json -o build/default/plots/brackets.nc \
	  --plot build/default/plots/brackets.html
	NCPLOT_BROWSER_SECONDS=280 /usr/bin/python3 tests/ncplot_browser_test.py --out build/default/plots \
	  --dense build/default/plots/million.html:build/default/plots/brackets.html:build/default/plots/million.json \
	  --dense-slack 30

clean:
	rm -rf build
