#!/bin/sh
# The Windows build's tables, as the Windows loader reads them:
#  - turretpost.dll exports one name, post_dll_set_pp_vars, undecorated;
#    it imports host names from KORVANTE.exe ("round" among them, never
#    "host_round") and otherwise only from Windows' and the C runtime's DLLs
#    (no MinGW runtime DLL beside it);
#  - KORVANTE.exe exports exactly the host names, in a name table sorted as
#    the loader's binary search needs it;
#  - the import library the DLL is linked with knows round only as host_round;
#  - the plug-in's own objects keep no thread-local storage.
# Prints "N passed, N failed"; exits non-zero on any failure.
set -u

objdump=objdump nm=nm dll= exe= imports= prefix= host_names= objects=
while [ $# -gt 0 ]; do
  case "$1" in
    --objdump) objdump=$2 ;;
    --nm) nm=$2 ;;
    --dll) dll=$2 ;;
    --exe) exe=$2 ;;
    --imports) imports=$2 ;;
    --prefix) prefix=$2 ;;
    --host-names) host_names=$2 ;;
    --objects) objects=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

. "$(dirname "$0")/checks.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The export name table, in its order.
exports() {
  "$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
    t && /^[ \t]*\[ *[0-9]+\]/ { print $NF; next }
    t && NF == 0 { t = 0 }'
}

# "module name" for every import by name.
imports_of() {
  "$objdump" -p "$1" | awk '
    /DLL Name:/ { dll = $3; next }
    /Hint\/Ord/ { next }
    dll != "" && NF == 0 { dll = ""; next }
    dll != "" && NF >= 3 { print dll, $NF }'
}

# Windows' own DLLs and the C runtime's; anything else would have to be
# shipped beside the program.
system_dlls_only() {  # file of "module name" lines; one more module allowed
  awk -v extra="$2" '{ m = tolower($1) }
    m == "kernel32.dll" || m == "msvcrt.dll" || m == "ucrtbase.dll" || m ~ /^api-ms-win-/ { next }
    extra != "" && m == tolower(extra) { next }
    { print "  not a system DLL: " $1 }' "$1" | sort -u >"$tmp/odd_modules"
  [ ! -s "$tmp/odd_modules" ] || { cat "$tmp/odd_modules"; return 1; }
}

lines_equal() {  # file file
  if cmp -s "$1" "$2"; then return 0; fi
  diff "$1" "$2" | sed 's/^/  /' | head -20
  return 1
}

# ---- turretpost.dll ----------------------------------------------------------
exports "$dll" >"$tmp/dll_exports"
printf 'post_dll_set_pp_vars\n' >"$tmp/one_export"
check "turretpost.dll exports post_dll_set_pp_vars and nothing else" \
  lines_equal "$tmp/dll_exports" "$tmp/one_export"

imports_of "$dll" >"$tmp/dll_imports"
check "turretpost.dll imports from KORVANTE.exe and system DLLs only" \
  system_dlls_only "$tmp/dll_imports" KORVANTE.exe

LC_ALL=C sort -u "$host_names" >"$tmp/host_names"
awk 'tolower($1) == "korvante.exe" { print $2 }' "$tmp/dll_imports" | LC_ALL=C sort -u >"$tmp/from_host"
LC_ALL=C comm -23 "$tmp/from_host" "$tmp/host_names" >"$tmp/not_host"
check "every name the DLL imports from KORVANTE.exe is a host name" \
  sh -c '[ ! -s "$1" ] || { sed "s/^/  not a host name: /" "$1"; false; }' sh "$tmp/not_host"
check "the DLL imports the block buffer c_nc_buff from KORVANTE.exe" \
  grep -qx c_nc_buff "$tmp/from_host"
check "the DLL imports the host's round as \"round\" from KORVANTE.exe" \
  grep -qx round "$tmp/from_host"
# Old msvcrt rounds ties its own way; every text is formatted by MinGW's own
# printf (or std::to_chars), so no string formatter comes from msvcrt.dll.
awk 'tolower($1) == "msvcrt.dll" && $2 ~ /^_*v?(s|sn|sw|snw)printf(_s)?$/ { print "  " $2 }' \
  "$tmp/dll_imports" >"$tmp/msvcrt_printf"
check "the DLL formats no text with msvcrt.dll's printf" \
  sh -c '[ ! -s "$1" ] || { cat "$1"; false; }' sh "$tmp/msvcrt_printf"
check "no import is named host_round" \
  sh -c '! grep -q " host_round$" "$1"' sh "$tmp/dll_imports"

# ---- KORVANTE.exe ----------------------------------------------------------------
exports "$exe" >"$tmp/exe_exports"
LC_ALL=C sort "$tmp/exe_exports" >"$tmp/exe_exports_sorted"
check "KORVANTE.exe exports exactly the host names (round as \"round\")" \
  lines_equal "$tmp/exe_exports_sorted" "$tmp/host_names"
check "KORVANTE.exe's export name table is in the loader's sorted order" \
  lines_equal "$tmp/exe_exports" "$tmp/exe_exports_sorted"
imports_of "$exe" >"$tmp/exe_imports"
check "KORVANTE.exe needs no MinGW runtime DLL" system_dlls_only "$tmp/exe_imports" ""

# ---- The import library ------------------------------------------------------------
"$nm" "$imports" 2>/dev/null | awk 'NF >= 2 { print $NF }' | sort -u >"$tmp/implib_symbols"
check "the import library defines ${prefix}host_round and __imp_${prefix}host_round" \
  sh -c 'grep -qx "$2host_round" "$1" && grep -qx "__imp_$2host_round" "$1"' sh "$tmp/implib_symbols" "$prefix"
check "the import library has no symbol ${prefix}round that could meet the C runtime's" \
  sh -c '! grep -qx -e "$2round" -e "__imp_$2round" "$1"' sh "$tmp/implib_symbols" "$prefix"

# ---- The plug-in's objects ------------------------------------------------------------
tls_free() {
  bad=0
  old_ifs=$IFS
  IFS='|'
  for o in $objects; do
    IFS=$old_ifs
    if "$objdump" -h "$o" | awk '$2 ~ /^\.tls/ { found = 1 } END { exit !found }'; then
      echo "  thread-local data in $o"
      bad=1
    fi
    if "$nm" "$o" | grep -q '__emutls_'; then
      echo "  thread-local variable in $o"
      bad=1
    fi
  done
  IFS=$old_ifs
  [ -n "$objects" ] && [ $bad -eq 0 ]
}
check "the plug-in's own code keeps no thread-local storage" tls_free

report
[ $failed -eq 0 ]
