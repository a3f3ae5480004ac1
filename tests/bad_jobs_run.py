#!/usr/bin/env python3
"""Runs the table of bad jobs (tests/data/bad_jobs.json) through a korvante
executable, the Linux build's or KORVANTE.exe under Wine, and compares its
standard error, line for line, and its exit code with the table.

  bad_jobs_run.py SOURCE_DIR KORVANTE [--wine WINE] [--work DIR]

Each case of "groups" patches tests/data/jobs/base.json (RFC 6902), is
written as job.json (two-space indent, keys in order) and checked with
`korvante --check job.json`: exit 2 and the faults of the table. Each case of
"files" writes its files as they stand (a NUL byte, a byte-order mark),
makes the sparse files it names, and runs korvante with its arguments.
"""
import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile


def pointer(doc, path):
    parts = [p.replace("~1", "/").replace("~0", "~") for p in path.split("/")[1:]]
    parent = doc
    for p in parts[:-1]:
        parent = parent[int(p)] if isinstance(parent, list) else parent[p]
    return parent, parts[-1]


def patched(doc, patch):
    doc = copy.deepcopy(doc)
    for step in patch:
        parent, key = pointer(doc, step["path"])
        if isinstance(parent, list):
            index = len(parent) if key == "-" else int(key)
            if step["op"] == "add":
                parent.insert(index, step["value"])
            elif step["op"] == "replace":
                parent[index] = step["value"]
            else:
                del parent[index]
        elif step["op"] == "remove":
            del parent[key]
        else:
            parent[key] = step["value"]
    return doc


def main():
    args = sys.argv[1:]
    wine = None
    work = None
    if "--wine" in args:
        i = args.index("--wine")
        wine = args[i + 1]
        del args[i:i + 2]
    if "--work" in args:
        i = args.index("--work")
        work = args[i + 1]
        del args[i:i + 2]
    source, exe = args
    exe = os.path.abspath(exe)
    with open(os.path.join(source, "tests", "data", "bad_jobs.json"), encoding="utf-8") as f:
        table = json.load(f)
    with open(os.path.join(source, "tests", "data", "jobs", "base.json"), encoding="utf-8") as f:
        base = json.load(f)
    if work:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    else:
        work = tempfile.mkdtemp(prefix="bad-jobs-")
    failures = 0
    runs = 0

    def run(name, argv, code, lines):
        nonlocal failures, runs
        runs += 1
        command = ([wine] if wine else []) + [exe] + argv
        r = subprocess.run(command, cwd=work, capture_output=True, timeout=120)
        err = r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        got = [l for l in err.split("\n") if l and not l.startswith("wine:")
               and "fixme:" not in l and "err:" not in l[:8]]
        if r.returncode != code or got != lines:
            failures += 1
            print("FAIL %s: exit %d (want %d)\n  got:  %s\n  want: %s"
                  % (name, r.returncode, code, got, lines))

    for group in table["groups"]:
        for case in group["cases"]:
            job = patched(base, case["patch"])
            with open(os.path.join(work, "job.json"), "w", encoding="utf-8", newline="\n") as f:
                f.write(json.dumps(job, indent=2, sort_keys=True, ensure_ascii=False))
            run(case["name"], ["--check", "job.json"], 2, case["faults"])

    for case in table.get("files", {}).get("cases", []):
        if wine and case.get("posix_only"):
            continue
        for name, text in case.get("texts", {}).items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(text.encode("utf-8"))
        for name, size in case.get("sparse", {}).items():
            with open(os.path.join(work, name), "wb") as f:
                f.truncate(size)
        run(case["name"], case["args"], case["exit"], case["faults"])
        for name in list(case.get("texts", {})) + list(case.get("sparse", {})):
            os.remove(os.path.join(work, name))

    print("%d runs, %d failed" % (runs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
