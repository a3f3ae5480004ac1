#!/bin/sh
# Makes the Wine prefix that the Windows tests share, once: when it is
# complete already, nothing is done; a prefix left half made is made anew.
#   scripts/wine-prefix.sh PREFIX [WINE]
set -eu
prefix=$1
wine=${2:-wine64}
ready="$prefix/.turretpost-ready"
[ -f "$ready" ] && exit 0

# The wineserver that belongs to this wine, to wait for the prefix's writes.
dir=$(dirname "$(command -v "$wine")")
for wineserver in "$dir/wineserver" "$dir/wineserver64" "$(command -v wineserver || true)" \
    /usr/lib/wine/wineserver64; do
  [ -n "$wineserver" ] && [ -x "$wineserver" ] && break
done

rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
# No Mono or Gecko installer: the tests need neither.
WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d" "$wine" wineboot --init >/dev/null 2>&1 || {
  echo "wineboot failed for $prefix" >&2
  exit 1
}
"$wineserver" -w
touch "$ready"
echo "Wine prefix ready: $prefix"
