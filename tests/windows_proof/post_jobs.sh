#!/bin/sh
# Posts jobs with KORVANTE.exe under Wine and checks each NC program byte for
# byte against the Linux korvante's and, with --golden, against the job's
# golden file (DIR/NAME.nc for NAME.json). Every Windows run starts in a folder that holds a decoy
# turretpost.dll (not a DLL at all): KORVANTE.exe must load the one beside
# itself. Each job is posted twice to the same file: the second run replaces
# the file that the first one left.
#
#   post_jobs.sh --wine WINE --exe KORVANTE.exe --linux korvante --work DIR
#                [--golden DIR] [--stops JOB] [--alone JOB] [--word TEXT]...
#                [--allow-warnings] JOB...
#
# --word: a block (without its CR LF) that the Windows program of every JOB
# must hold, as a literal. --stops: a job whose run stops: exit code 1,
# no file left behind, an existing output left as it was. --alone: a job
# posted by a copy of KORVANTE.exe without the DLL beside it, started in a
# folder that holds a working turretpost.dll: the load must fail.
# --allow-warnings: both korvantes write the programs of JOB... although the
# press's reading warns (jobs of values at their limits, off the table).
# Prints "N passed, N failed"; exits non-zero on any failure.
set -u

wine=wine64 exe= linux= work= golden= stops= alone= allow=
words=$(mktemp)
jobs=$(mktemp)
trap 'rm -f "$words" "$jobs"' EXIT
while [ $# -gt 0 ]; do
  case "$1" in
    --wine) wine=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --linux) linux=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --golden) golden=$2; shift 2 ;;
    --stops) stops=$2; shift 2 ;;
    --alone) alone=$2; shift 2 ;;
    --word) printf '%s\n' "$2" >>"$words"; shift 2 ;;
    --allow-warnings) allow=--allow-warnings; shift ;;
    --*) echo "unknown argument $1" >&2; exit 2 ;;
    *) printf '%s\n' "$1" >>"$jobs"; shift ;;
  esac
done

. "$(dirname "$0")/checks.sh"

same_bytes() {  # a b
  cmp "$1" "$2" >/dev/null 2>&1 && return 0
  if [ -f "$1" ] && [ -f "$2" ]; then
    diff "$1" "$2" | head -10 | sed 's/^/  /'
  fi
  return 1
}

case "$work" in /*) ;; *) work="$(pwd)/$work" ;; esac
rm -rf "$work"
mkdir -p "$work/cwd"
printf 'not a DLL\n' >"$work/cwd/turretpost.dll"

# A path as a Windows program takes it: Wine's drive Z: is the root folder.
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# Runs KORVANTE.exe in the decoy folder; keeps its exit code in $rc and its
# standard error in $work/stderr.
post_windows() {  # job output
  rc=0
  (cd "$work/cwd" &&
    "$wine" "$exe" "$(windows_path "$1")" -o "$(windows_path "$2")" $allow </dev/null >/dev/null \
      2>"$work/stderr") || rc=$?
}

if [ -s "$jobs" ] && [ ! -x "$linux" ]; then
  echo "FAILED: no Linux korvante at $linux (build the default preset first)"
  echo "0 passed, 1 failed"
  exit 1
fi

while IFS= read -r job; do
  name=$(basename "$job" .json)
  win_nc="$work/$name.windows.nc"
  linux_nc="$work/$name.linux.nc"

  post_windows "$job" "$win_nc"
  check "$name: KORVANTE.exe posts it (exit $rc: $(tr -d '\r' <"$work/stderr" | tail -1))" [ "$rc" -eq 0 ]
  cp "$win_nc" "$work/$name.first.nc" 2>/dev/null
  post_windows "$job" "$win_nc"
  check "$name: a second run replaces the program (exit $rc: $(tr -d '\r' <"$work/stderr" | tail -1))" \
    [ "$rc" -eq 0 ]
  check "$name: the replaced program has the same bytes" same_bytes "$work/$name.first.nc" "$win_nc"
  check "$name: no part file is left beside the program" \
    sh -c '! ls "$1".part* >/dev/null 2>&1' sh "$win_nc"

  linux_rc=0
  "$linux" "$job" -o "$linux_nc" $allow </dev/null >/dev/null 2>&1 || linux_rc=$?
  check "$name: the Linux korvante posts it (exit $linux_rc)" [ "$linux_rc" -eq 0 ]
  check "$name: Windows and Linux programs have the same bytes" same_bytes "$win_nc" "$linux_nc"

  if [ -n "$golden" ]; then
    check "$name: the Windows program is its golden file $golden/$name.nc" \
      same_bytes "$win_nc" "$golden/$name.nc"
  fi

  tr -d '\r' <"$win_nc" >"$work/$name.lines" 2>/dev/null
  while IFS= read -r word; do
    check "$name: holds the block $word" grep -qxF -e "$word" "$work/$name.lines"
  done <"$words"
done <"$jobs"

if [ -n "$stops" ]; then
  out="$work/stops.nc"
  printf 'the program that was there\r\n' >"$out"
  cp "$out" "$work/stops.before"
  post_windows "$stops" "$out"
  check "a run that stops exits with 1 (exit $rc)" [ "$rc" -eq 1 ]
  check "a run that stops leaves the existing program as it was" same_bytes "$work/stops.before" "$out"
  check "a run that stops leaves no part file" sh -c '! ls "$1".part* >/dev/null 2>&1' sh "$out"
fi

if [ -n "$alone" ]; then
  # KORVANTE.exe in a folder of its own, started where a working turretpost.dll
  # lies: a search by bare name would find that one; a full path beside the
  # executable finds nothing, and the run ends with an input error (3).
  mkdir -p "$work/alone" "$work/with_dll"
  cp "$exe" "$work/alone/KORVANTE.exe"
  cp "$(dirname "$exe")/turretpost.dll" "$work/with_dll/turretpost.dll"
  rc=0
  (cd "$work/with_dll" &&
    "$wine" "$work/alone/KORVANTE.exe" "$(windows_path "$alone")" -o "$(windows_path "$work/alone.nc")" \
      </dev/null >/dev/null 2>"$work/stderr") || rc=$?
  check "the plug-in is only looked for beside KORVANTE.exe (exit $rc)" [ "$rc" -eq 3 ]
  check "the refusal names the path beside KORVANTE.exe" grep -q 'alone\\turretpost.dll' "$work/stderr"
  check "nothing is written when the plug-in is missing" [ ! -e "$work/alone.nc" ]
fi

report
[ $failed -eq 0 ] && [ $passed -gt 0 ]
