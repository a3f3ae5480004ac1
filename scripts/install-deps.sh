#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, only
# when it is missing, and makes sure the decimal-comma test locale exists.
set -euo pipefail
# On a fresh Debian 12 it is the first command (make itself is one of the
# packages): bash scripts/install-deps.sh
source "$(dirname "$0")/as-root.sh"

packages=(cmake make g++ libgtest-dev libgmock-dev nlohmann-json3-dev rapidjson-dev libcli11-dev locales binutils)
# The backplot's tests: the SVG read back (expat), rendered (rsvg-convert) and
# its PNG read (libpng); the page in headless Chromium, driven from Python.
packages+=(libexpat1-dev libpng-dev librsvg2-bin chromium python3 python3-websocket)
# ncplot reads the press's JSON machine file with RapidJSON (header-only).
packages+=(rapidjson-dev)
# The JSON Schemas of the job and machine files, checked with a real validator.
packages+=(python3 python3-jsonschema)
# `install-deps.sh bench`: also what the benchmark needs (make bench only).
if [ "${1:-}" = bench ]; then packages+=(libbenchmark-dev); fi
# `install-deps.sh json-libraries`: the other JSON libraries that
# bench/json_libraries.sh measures against RapidJSON (that script only).
if [ "${1:-}" = json-libraries ]; then packages+=(libboost-json1.81-dev libsimdjson-dev); fi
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

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_root "sed -i 's/^# *\\(de_DE.UTF-8 UTF-8\\)/\\1/' /etc/locale.gen" \
    "grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen" \
    "locale-gen"
  echo "generating the de_DE.UTF-8 locale"
  as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
