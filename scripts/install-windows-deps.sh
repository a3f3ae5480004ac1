#!/usr/bin/env bash
# Installs what the Windows build and its tests need from Debian's packages,
# only when it is missing: the MinGW-w64 cross compilers (x86-64 and i686),
# Wine for 64-bit and 32-bit programs (wine32 comes from the i386
# architecture, which is added once), and python3-pefile, which reads the
# version resources back from the built files.
set -euo pipefail

source "$(dirname "$0")/as-root.sh"

packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64 wine32:i386 python3-pefile)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v i686-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-i686)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || missing+=(wine64)
[ -x /usr/lib/wine/wine ] || missing+=(wine32:i386)
/usr/bin/python3 -c 'import pefile' >/dev/null 2>&1 || missing+=(python3-pefile)

if [ ${#missing[@]} -gt 0 ]; then
  readarray -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  need_root "dpkg --add-architecture i386" "apt-get update" "apt-get install -y ${missing[*]}"
  echo "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "adding the i386 architecture (for wine32)"
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
