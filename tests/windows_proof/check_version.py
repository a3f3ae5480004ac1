#!/usr/bin/python3
"""The version resources of the Windows files, read back as Windows shows them
in a file's properties, and the kind of process each file is for.

  check_version.py --version X.Y.Z --arch x86|x64 [--wine WINE] [--linux korvante]
                   FILE...

Every FILE (turretpost.dll, KORVANTE.exe) must be a PE image of the machine
--arch names (a 32-bit host loads only the x86 DLL, a 64-bit host only the
x64 one), a DLL exactly when its name says so, and carry a version resource:
its fixed file and product version X.Y.Z.0, its file type (DLL or
application), and the strings ProductName "turretpost", FileVersion and
ProductVersion "X.Y.Z", OriginalFilename the file's own name and a
FileDescription that names the width. With --wine, each KORVANTE.exe among
the files is run with --version and must print "korvante X.Y.Z"; with
--linux, so must the Linux build's korvante.

Prints what it read, then "N passed, N failed"; exits non-zero on any failure.
"""
import argparse
import os
import subprocess
import sys

import pefile

MACHINES = {"x86": 0x014C, "x64": 0x8664}
WIDTHS = {"x86": "(32-bit, x86)", "x64": "(64-bit, x64)"}
IMAGE_FILE_DLL = 0x2000
VFT_APP, VFT_DLL = 1, 2

passed = 0
failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED: " + what)


def strings_of(pe):
    table = {}
    for info in getattr(pe, "FileInfo", None) or []:
        for entry in info:
            if getattr(entry, "Key", b"") == b"StringFileInfo":
                for st in entry.StringTable:
                    for k, v in st.entries.items():
                        table[k.decode("utf-8", "replace")] = v.decode("utf-8", "replace")
    return table


def dotted(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check_file(path, version, arch):
    name = os.path.basename(path)
    try:
        pe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as e:
        check(False, "%s: cannot be read as a PE image: %s" % (path, e))
        return
    machine = pe.FILE_HEADER.Machine
    check(machine == MACHINES[arch],
          "%s: machine 0x%04x, want 0x%04x (%s)" % (name, machine, MACHINES[arch], arch))
    is_dll = bool(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)
    want_dll = name.lower().endswith(".dll")
    check(is_dll == want_dll, "%s: the DLL flag is %s" % (name, is_dll))

    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    check(bool(fixed), "%s: has a version resource" % name)
    if not fixed:
        return
    fixed = fixed[0]
    want_fixed = version + ".0"
    file_version = dotted(fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = dotted(fixed.ProductVersionMS, fixed.ProductVersionLS)
    check(file_version == want_fixed, "%s: file version %s, want %s" % (name, file_version, want_fixed))
    check(product_version == want_fixed,
          "%s: product version %s, want %s" % (name, product_version, want_fixed))
    want_type = VFT_DLL if want_dll else VFT_APP
    check(fixed.FileType == want_type, "%s: file type %d, want %d" % (name, fixed.FileType, want_type))

    s = strings_of(pe)
    for key, want in (("ProductName", "turretpost"), ("FileVersion", version),
                      ("ProductVersion", version), ("OriginalFilename", name)):
        check(s.get(key) == want, "%s: %s is %r, want %r" % (name, key, s.get(key), want))
    description = s.get("FileDescription", "")
    check(description.endswith(WIDTHS[arch]),
          "%s: FileDescription %r does not end in %r" % (name, description, WIDTHS[arch]))
    print("%s: %s, file version %s, ProductName %r, FileVersion %r, FileDescription %r" %
          (path, "x86 (i386)" if machine == 0x014C else "x64 (AMD64)" if machine == 0x8664
           else hex(machine), file_version, s.get("ProductName"), s.get("FileVersion"),
           description))


def check_version_flag(command, name, version):
    try:
        r = subprocess.run(command + ["--version"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as e:
        check(False, "%s --version: %s" % (name, e))
        return
    out = r.stdout.decode("utf-8", "replace").strip()
    check(r.returncode == 0 and out == "korvante " + version,
          "%s --version: exit %d, printed %r, want %r" %
          (name, r.returncode, out, "korvante " + version))
    print("%s --version: %s" % (name, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--version", required=True)
    ap.add_argument("--arch", required=True, choices=sorted(MACHINES))
    ap.add_argument("--wine")
    ap.add_argument("--linux")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    for f in a.files:
        check_file(f, a.version, a.arch)
        if a.wine and os.path.basename(f).lower() == "korvante.exe":
            check_version_flag([a.wine, f], f, a.version)
    if a.linux:
        check_version_flag([a.linux], a.linux, a.version)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
