#!/bin/sh
# Makes the Wine prefix that the Windows tests of one build folder share,
# once: when it is complete already and was made by the same Wine, nothing is
# done; a prefix left half made, or made by another Wine (for instance before
# wine32 was installed beside wine64), is made anew.
#   scripts/wine-prefix.sh PREFIX [WINE [win64|win32]]
set -eu
prefix=$1
wine=${2:-wine64}
arch=${3:-win64}
ready="$prefix/.turretpost-ready"

dir=$(dirname "$(command -v "$wine" || echo "$wine")")
if ! "$wine" --version >/dev/null 2>&1; then
  echo "cannot run $wine (make test-windows installs Wine)" >&2
  exit 1
fi
# What the prefix was made with: the architecture, the Wine version and the
# loaders installed beside this one.
made_by="$arch $("$wine" --version) loaders:$(for l in wine wine64; do
  [ -x "$dir/$l" ] && printf ' %s' "$l"; done; true)"
if [ -f "$ready" ] && [ "$(cat "$ready")" = "$made_by" ]; then
  exit 0
fi

# The wineserver that belongs to this wine, to wait for the prefix's writes.
for wineserver in "$dir/wineserver" "$dir/wineserver64" "$(command -v wineserver || true)" \
    /usr/lib/wine/wineserver64; do
  [ -n "$wineserver" ] && [ -x "$wineserver" ] && break
done

rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all
# No Mono or Gecko installer: the tests need neither.
if ! WINEDLLOVERRIDES="mscoree=;mshtml=;winedbg.exe=d" "$wine" wineboot --init \
    >"$prefix.log" 2>&1; then
  echo "wineboot failed for $prefix ($arch, $wine):" >&2
  tail -5 "$prefix.log" >&2
  exit 1
fi
"$wineserver" -w
rm -f "$prefix.log"
printf '%s\n' "$made_by" >"$ready"
echo "Wine prefix ready: $prefix ($made_by)"
