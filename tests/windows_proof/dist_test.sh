#!/bin/sh
# The release packages as a user gets them: SHA256SUMS holds the three
# packages and their sums; each package unpacks (the zips with Python's
# zipfile, the tar.gz with tar, as other tools than the one that packed them)
# into an empty folder, holds exactly its files in one folder named after
# the package, and posts its own copy of examples/brackets.json from there,
# as its install note tells (the Windows ones under Wine, each with Wine of
# its width), byte for byte as the golden program. The Windows files are of
# the package's width and carry the version.
#
#   dist_test.sh --dist DIR --version X.Y.Z --golden brackets.nc --examples DIR
#                --wine64 WINE --prefix64 PREFIX --wine32 WINE --prefix32 PREFIX
#                [--python PYTHON]
#
# Prints "N passed, N failed"; exits non-zero on any failure.
set -u

dist= version= golden= examples= wine64= prefix64= wine32= prefix32= python=/usr/bin/python3
while [ $# -gt 0 ]; do
  case "$1" in
    --dist) dist=$2 ;;
    --version) version=$2 ;;
    --golden) golden=$2 ;;
    --examples) examples=$2 ;;
    --wine64) wine64=$2 ;;
    --prefix64) prefix64=$2 ;;
    --wine32) wine32=$2 ;;
    --prefix32) prefix32=$2 ;;
    --python) python=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/checks.sh"
dist=$(cd "$dist" && pwd)
prefix64=$(mkdir -p "$prefix64" && cd "$prefix64" && pwd)
prefix32=$(mkdir -p "$prefix32" && cd "$prefix32" && pwd)
golden=$(cd "$(dirname "$golden")" && pwd)/$(basename "$golden")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

same_bytes() {  # a b
  cmp "$1" "$2" >/dev/null 2>&1 && return 0
  if [ -f "$1" ] && [ -f "$2" ]; then
    diff "$1" "$2" | head -10 | sed 's/^/  /'
  else
    echo "  missing: $1"
  fi
  return 1
}

lines_equal() {  # file file
  cmp -s "$1" "$2" && return 0
  diff "$1" "$2" | sed 's/^/  /' | head -20
  return 1
}

linux=turretpost-$version-linux-x86_64.tar.gz
win64=turretpost-$version-windows-x64.zip
win32=turretpost-$version-windows-x86.zip

# ---- SHA256SUMS --------------------------------------------------------------------
printf '%s\n' "$linux" "$win64" "$win32" | LC_ALL=C sort >"$tmp/want_sums"
awk '{ sub(/^\*/, "", $2); print $2 }' "$dist/SHA256SUMS" 2>/dev/null | LC_ALL=C sort >"$tmp/got_sums"
check "SHA256SUMS names the three packages" lines_equal "$tmp/got_sums" "$tmp/want_sums"
check "every package has the sum SHA256SUMS gives" \
  sh -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' sh "$dist"

# The files a package must hold, below its one folder.
expected() {  # folder file...
  folder=$1
  shift
  {
    for f in "$@"; do printf '%s/%s\n' "$folder" "$f"; done
    printf '%s/INSTALL.txt\n%s/docs/job-file.md\n' "$folder" "$folder"
    # the schemas that the examples name with "$schema"
    printf '%s/docs/job-file.schema.json\n%s/docs/machine-file.schema.json\n' "$folder" "$folder"
    # every job and the machine files they name, in their folders
    (cd "$examples" && find . -name '*.json' -type f) | sed "s|^\./|$folder/examples/|"
  } | LC_ALL=C sort
}

# Unpacks a package into an empty folder of its own; prints that folder.
unpack() {  # package
  out="$tmp/$(basename "$1")"
  mkdir -p "$out"
  case "$1" in
    *.zip) "$python" -m zipfile -e "$dist/$1" "$out" ;;
    *.tar.gz) tar -xzf "$dist/$1" -C "$out" ;;
  esac
}

# The width and version resources of Windows files, as check_version.py reads
# them; its lines are shown, its closing count is not.
read_back() {  # arch file...
  arch_=$1
  shift
  rc_=0
  "$python" "$here/check_version.py" --version "$version" --arch "$arch_" "$@" >"$tmp/read_back" 2>&1 ||
    rc_=$?
  grep -v ' passed, .* failed$' "$tmp/read_back" | sed "s|$tmp/||"
  return $rc_
}

listing() {  # folder
  (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# ---- The Linux package -------------------------------------------------------------
folder=turretpost-$version-linux-x86_64
if check "$linux unpacks" unpack "$linux"; then
  root="$tmp/$linux"
  listing "$root" >"$tmp/got"
  expected "$folder" korvante libturretpost.so >"$tmp/want"
  check "$linux holds its files and no other" lines_equal "$tmp/got" "$tmp/want"
  rc=0
  (cd "$root/$folder" && ./korvante examples/brackets.json -o brackets.nc \
    </dev/null >/dev/null 2>"$tmp/stderr") || rc=$?
  check "$linux: korvante posts examples/brackets.json from its folder (exit $rc: $(tail -1 "$tmp/stderr"))" \
    [ "$rc" -eq 0 ]
  check "$linux: the program is the golden brackets.nc" same_bytes "$root/$folder/brackets.nc" "$golden"
fi

# ---- The Windows packages -----------------------------------------------------------
for arch in x64 x86; do
  if [ $arch = x64 ]; then wine=$wine64 prefix=$prefix64; else wine=$wine32 prefix=$prefix32; fi
  package=turretpost-$version-windows-$arch.zip
  folder=turretpost-$version-windows-$arch
  check "$package unpacks" unpack "$package" || continue
  root="$tmp/$package"
  listing "$root" >"$tmp/got"
  expected "$folder" KORVANTE.exe turretpost.dll >"$tmp/want"
  check "$package holds its files and no other" lines_equal "$tmp/got" "$tmp/want"
  check "$package: both files are $arch and carry version $version" \
    read_back $arch "$root/$folder/turretpost.dll" "$root/$folder/KORVANTE.exe"
  check "$package: every line of the install note ends in CR LF" \
    awk 'BEGIN { bad = 1 } { bad = 0 } !/\r$/ { bad = 1; exit } END { exit bad }' \
    "$root/$folder/INSTALL.txt"
  rc=0
  (cd "$root/$folder" &&
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d \
      "$wine" KORVANTE.exe 'examples\brackets.json' -o brackets.nc \
      </dev/null >/dev/null 2>"$tmp/stderr") || rc=$?
  check "$package: KORVANTE.exe posts examples/brackets.json from its folder (exit $rc: $(tr -d '\r' <"$tmp/stderr" | tail -1))" \
    [ "$rc" -eq 0 ]
  check "$package: the program is the golden brackets.nc" same_bytes "$root/$folder/brackets.nc" "$golden"
done

report
[ $failed -eq 0 ] && [ $passed -gt 0 ]
