# The two commands of the README: `make run` posts the bundled example job,
# `make test` builds and runs every test (the plain and the sanitizer build).
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/brackets.json

.PHONY: deps build run test test-default test-asan clean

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

test: test-default test-asan

clean:
	rm -rf build
