# The two commands of the README: `make run` posts the bundled example job,
# `make test` builds and runs every test (the plain, the sanitizer and the
# Windows build).
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/brackets.json

.PHONY: deps build run test test-default test-asan test-windows clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/korvante $(EXAMPLE) -o build/brackets.nc
	@cat build/brackets.nc

test-default: build
	ctest --preset default -j $(JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The Windows build (MinGW-w64): turretpost.dll and KORVANTE.exe, tested under
# Wine and against the Linux build; the 32-bit DLL's export table.
test-windows: build
	@bash scripts/install-windows-deps.sh
	cmake --preset mingw64 >/dev/null
	cmake --build --preset mingw64 -j $(JOBS)
	ctest --preset mingw64 -j $(JOBS)
	cmake --preset mingw32 >/dev/null
	cmake --build --preset mingw32 -j $(JOBS)
	ctest --preset mingw32 -j $(JOBS)

test: test-default test-asan test-windows

clean:
	rm -rf build
