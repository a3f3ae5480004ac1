#!/usr/bin/env python3
"""The JSON Schemas of the job file and the machine file against the reader.

    schema_test.py SOURCE_DIR

Validates, with a real validator (python3-jsonschema, draft 2020-12):
- both schemas against the draft's meta-schema, and that the definitions the
  two share are the same;
- every example job and test job (examples/*.json, tests/data/jobs/*.json)
  against the job file's schema, and every machine file (examples/machines/,
  tests/data/machines/) against the machine file's; each example names its
  schema with a "$schema" path that reaches the schema in docs/;
- every property that a schema allows appears in one of those files, which
  the reader accepts (tests/job_file_test.cpp, tests/machine_file_test.cpp):
  the schema allows no key that the reader would refuse unseen;
- every case of the bad-job table (tests/data/bad_jobs.json, which the
  reader's test refuses with its faults) is refused by the schema too, except
  the cases of CANNOT_SAY, which the schema must accept: when the schema
  learns to refuse one, it leaves the list.

Prints one line per failure and a count; exits 1 when anything failed.
"""
import copy
import glob
import json
import os
import sys

import jsonschema

# The faults of the bad-job table that JSON Schema cannot say, by case name.
CANNOT_SAY = {
    # The text of a number, which a schema never sees: 1.0 is an integer there.
    "an integer written as 1.0": "an integer written with a fraction (1.0)",
    # maxLength counts characters; the reader counts the bytes of UTF-8.
    "a nest longer than 255 bytes in 200 characters": "a length in bytes rather than characters",
    # One unit is 0.01 mm or 0.001 inch (0.0254 mm): it depends on program.units.
    "a pitch below one unit": "a length below one unit of the program's units",
    # Cross references: a value against another part of the file.
    "a tool in no station": "a cross reference (the turret)",
    "a tool not in the library": "a cross reference (the library)",
    "a station given twice": "a value unique among the stations",
    "a tool in two stations": "a value unique among the stations",
    "a station's tool not in the library": "a cross reference (the library)",
    "a tool given twice": "a value unique among the tools",
    "a tool change to a station not in the turret": "a cross reference (the turret)",
    "a call of no subprogram": "a cross reference (the subprograms)",
    "a subprogram given twice": "a value unique among the subprograms",
    "a subprogram number not above the program's": "a cross reference (program.number)",
    "a call whose tool is in another station": "a cross reference (the turret and the subprogram)",
    "a subprogram that punches with another station": "a cross reference (the turret)",
    "a laser call of a punching subprogram": "a cross reference (the library and the subprogram)",
    # Geometry and the order of the operations.
    "a cut whose strokes miss its end": "geometry: the cut's strokes against its end point",
    "a cut in a subprogram whose strokes miss its end": "geometry: the cut's strokes against its end point",
    "a cut whose strokes miss its end in a file in inches": "geometry: the cut's strokes against its end point",
    "a cut of no length planned from its tool": "geometry: the cut's start against its end",
    "a cut planned from a tool without a footprint": "a cross reference (the library: the tool's shape)",
    "an overlap as long as the tool's footprint": "a cross reference (the library: the tool's footprint)",
    "an arc whose end is off its circle": "geometry: the arc's two radii",
    "an arc whose end is off its circle in a file in inches": "geometry: the arc's two radii",
    "clamp cycles with two Y offsets": "one value across the operations (every clamp cycle's offset)",
    "a first clamp cycle with an offset and no Y move": "the first of the clamp cycles",
    # The dead zone may stand in the machine file, which the job's schema does not see.
    "clamps without their dead zone": "a value of the job or of its machine file",
}
# Not in the table at all, since a parsed document cannot hold it: a key given
# twice in one object (tests/job_file_test.cpp, TextFaultsNameLineAndColumn),
# and a number beyond a double. Nor is the number of hits after grids and
# circles are expanded, which a schema cannot count.

failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAILED: " + text)
    return ok


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def pointer(path):
    parts = path.split("/")[1:]
    return [p.replace("~1", "/").replace("~0", "~") for p in parts]


def apply_patch(doc, ops):
    """RFC 6902 add, remove and replace, as the bad-job table uses them."""
    doc = copy.deepcopy(doc)
    for op in ops:
        *parents, last = pointer(op["path"])
        target = doc
        for p in parents:
            target = target[int(p)] if isinstance(target, list) else target[p]
        kind = op["op"]
        if isinstance(target, list):
            if kind == "add":
                target.insert(len(target) if last == "-" else int(last), op["value"])
            elif kind == "remove":
                del target[int(last)]
            else:
                target[int(last)] = op["value"]
        else:
            if kind == "remove":
                del target[last]
            else:
                if kind == "replace" and last not in target:
                    raise KeyError(op["path"])
                target[last] = op["value"]
    return doc


def errors(validator, doc):
    return sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path))


def shown(errs):
    return "; ".join(
        "/".join(str(p) for p in e.absolute_path) + ": " + e.message[:160] for e in errs[:3])


# ---- Where each definition's objects stand in a job or a machine file ----------------

def objects_by_definition(doc):
    """The objects of a file, by the name of the definition that describes them."""
    found = {"top": [doc]}

    def add(name, value):
        if isinstance(value, dict):
            found.setdefault(name, []).append(value)

    add("program", doc.get("program"))
    machine = doc.get("machine")
    add("machine", machine)
    if isinstance(machine, dict):
        add("dynamics", machine.get("dynamics"))
        add("clamps", machine.get("clamps"))
    for s in doc.get("turret", []):
        add("turret_station", s)
    add("sheet", doc.get("sheet"))
    for t in doc.get("tools", []):
        add("tool", t)
    for s in doc.get("stations", []):
        add("station", s)
    operations = list(doc.get("operations", []))
    for sub in doc.get("subprograms", []):
        add("subprogram", sub)
        operations += sub.get("operations", [])
    for op in operations:
        if isinstance(op, dict):
            add("op_" + str(op.get("op")), op)
    return found


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    docs = os.path.join(source, "docs")
    job_schema_path = os.path.join(docs, "job-file.schema.json")
    machine_schema_path = os.path.join(docs, "machine-file.schema.json")
    job_schema = load(job_schema_path)
    machine_schema = load(machine_schema_path)

    for name, schema in (("job", job_schema), ("machine", machine_schema)):
        try:
            jsonschema.Draft202012Validator.check_schema(schema)
            check(True, "")
        except jsonschema.SchemaError as e:
            check(False, "the %s file's schema is no valid draft 2020-12 schema: %s" % (name, e.message))
        check(schema.get("$schema") == "https://json-schema.org/draft/2020-12/schema",
              "the %s file's schema names draft 2020-12" % name)
    # (The turret stands in the machine file only.)
    for key, value in machine_schema["$defs"].items():
        if key in ("turret", "turret_station"):
            check(key not in job_schema["$defs"], "the job file's schema has no %s" % key)
            continue
        check(job_schema["$defs"].get(key) == value,
              "the machine file's definition %s is the job file's" % key)

    jobs = jsonschema.Draft202012Validator(job_schema)
    machines = jsonschema.Draft202012Validator(machine_schema)

    # ---- The files that the reader accepts ----------------------------------------------
    job_files = sorted(glob.glob(os.path.join(source, "examples", "*.json")) +
                       glob.glob(os.path.join(source, "tests", "data", "jobs", "*.json")))
    machine_files = sorted(glob.glob(os.path.join(source, "examples", "machines", "*.json")) +
                           glob.glob(os.path.join(source, "tests", "data", "machines", "*.json")))
    check(len(job_files) >= 5 and len(machine_files) >= 2, "the example and test files are found")
    seen = {}
    for files, validator, schema_path, top in ((job_files, jobs, job_schema_path, job_schema),
                                               (machine_files, machines, machine_schema_path,
                                                machine_schema)):
        for path in files:
            doc = load(path)
            rel = os.path.relpath(path, source)
            errs = errors(validator, doc)
            check(not errs, "%s is valid against %s: %s" % (rel, os.path.basename(schema_path),
                                                            shown(errs)))
            if rel.startswith("examples"):
                named = doc.get("$schema")
                check(isinstance(named, str) and
                      os.path.exists(os.path.join(os.path.dirname(path), named)) and
                      os.path.samefile(os.path.join(os.path.dirname(path), named), schema_path),
                      "%s names its schema %s with $schema" % (rel, os.path.basename(schema_path)))
            for definition, objects in objects_by_definition(doc).items():
                keys = seen.setdefault((id(top), definition), set())
                for o in objects:
                    keys.update(o.keys())

    # Every property of a schema is used by a file that the reader accepts.
    for top, name in ((job_schema, "job"), (machine_schema, "machine")):
        definitions = dict(top["$defs"], top=top)
        for definition, schema in definitions.items():
            # The definitions of objects; "operation" only chooses among op_...
            if "properties" not in schema or definition in ("operation", "subprogram_operation"):
                continue
            check((id(top), definition) in seen or name == "machine",
                  "an accepted job has an object of the job schema's %s" % definition)
            unused = set(schema["properties"]) - {"comment"} - seen.get((id(top), definition), set())
            check(not unused, "every key of the %s schema's %s is in an accepted file (not: %s)" %
                  (name, definition, ", ".join(sorted(unused))))

    # ---- The bad-job table ---------------------------------------------------------------
    table = load(os.path.join(source, "tests", "data", "bad_jobs.json"))
    base = load(os.path.join(source, "tests", "data", "jobs", "base.json"))
    names = set()
    for group in table["groups"]:
        for case in group["cases"]:
            name = case["name"]
            check(name not in names, "the bad-job case %r is named once" % name)
            names.add(name)
            doc = apply_patch(base, case["patch"])
            errs = errors(jobs, doc)
            if name in CANNOT_SAY:
                check(not errs, "the schema cannot say %r (%s), yet refuses it: %s; take it off "
                      "CANNOT_SAY" % (name, CANNOT_SAY[name], shown(errs)))
            else:
                check(bool(errs), "the schema refuses the bad job %r (the reader: %s)" %
                      (name, case["faults"][0]))
    for name in sorted(set(CANNOT_SAY) - names):
        check(False, "CANNOT_SAY names %r, which the bad-job table lacks" % name)

    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
