#!/usr/bin/env bash
# Times one forward pass over generated jobs with four JSON libraries (not part
# of the build, the tests or `make bench`):
#   bash bench/json_libraries.sh [OPERATIONS...]   (default 100000 1000000)
# Installs the -dev packages it needs when missing (install-deps.sh), builds
# bench/json_libraries.cpp with g++ -O2 into build/json_libraries/ and prints
# MB/s, best of 5.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
bash "$root/scripts/install-deps.sh" json-libraries

out="$root/build/json_libraries"
mkdir -p "$out"
g++ -std=c++17 -O2 -DNDEBUG -Wall -Wextra -Werror -I"$root" \
  "$here/json_libraries.cpp" -o "$out/json_libraries" -lboost_json -lsimdjson
g++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$root" \
  "$here/jobgen_main.cpp" "$here/jobgen.cpp" -o "$out/jobgen"

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
jobs=()
for n in "${sizes[@]}"; do
  "$out/jobgen" "$n" -o "$out/job_$n.json"
  jobs+=("$out/job_$n.json")
done
"$out/json_libraries" "${jobs[@]}"
