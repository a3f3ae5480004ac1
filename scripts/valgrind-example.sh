#!/usr/bin/env bash
# Memcheck of one whole example run: korvante of the plain build posts
# examples/brackets.json with the plug-in loaded as always. Any memory error
# or any leak (still reachable blocks included) fails the run.
#
#   scripts/valgrind-example.sh [BUILD_DIR] [JOB]   (default build/default, examples/brackets.json)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
job=${2:-examples/brackets.json}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
     --errors-for-leak-kinds=all --track-origins=yes --quiet \
     "$build/korvante" "$job" -o "$out/program.nc" 2>"$out/valgrind.log"; then
  cat "$out/valgrind.log"
  echo "valgrind: $job: no memory error, no leak ($(wc -c <"$out/program.nc") bytes of NC)"
else
  rc=$?
  cat "$out/valgrind.log"
  echo "valgrind: $job: failed (exit $rc; 99: a memory error or a leak)" >&2
  exit 1
fi
