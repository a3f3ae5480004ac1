#!/usr/bin/env bash
# Times one forward pass over generated jobs with four JSON libraries (not part
# of the build, the tests or `make bench`):
#   bash bench/json_libraries.sh [OPERATIONS...]   (default 100000 1000000)
# Installs the -dev packages it needs when missing, builds bench/json_libraries.cpp
# with g++ -O2 into build/json_libraries/ and prints MB/s, best of 5.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
source "$root/scripts/as-root.sh"

packages=(g++ cmake make libcli11-dev rapidjson-dev libboost-json1.81-dev nlohmann-json3-dev libsimdjson-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  need_root "apt-get update" "apt-get install -y ${missing[*]}"
  echo "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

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
