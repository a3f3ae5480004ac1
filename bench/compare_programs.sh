#!/usr/bin/env bash
# Posts generated jobs with two korvante builds and compares the programs
# byte for byte: a change of speed must change no byte of any program.
#
#   bench/compare_programs.sh OLD_KORVANTE NEW_KORVANTE JOBGEN [WORK_DIR]
#
# Jobs: sizes from 10 to 50000 operations, several seeds and mixes, in
# millimetres and in inches (the examples are compared with their golden
# programs by the tests). Exit 0 when every program is the same (and both
# builds accept or refuse the same jobs), 1 otherwise.
set -euo pipefail
old=$1 new=$2 jobgen=$3
work=${4:-$(mktemp -d)}
mkdir -p "$work"

same=0 differ=0
compare() {  # job file
    local job=$1 a=$work/old.nc b=$work/new.nc
    rm -f "$a" "$b"
    local ra=0 rb=0
    "$old" "$job" -o "$a" --answer stop 2>/dev/null || ra=$?
    "$new" "$job" -o "$b" --answer stop 2>/dev/null || rb=$?
    if [ "$ra" != "$rb" ]; then
        echo "DIFFERENT exit codes ($ra, $rb): $job"
        differ=$((differ + 1))
    elif [ "$ra" = 0 ] && ! cmp -s "$a" "$b"; then
        echo "DIFFERENT programs: $job"
        differ=$((differ + 1))
    else
        same=$((same + 1))
    fi
}

for n in 10 100 1000 5000 20000 50000; do
    for seed in 1 2 3; do
        "$jobgen" "$n" --seed "$seed" -o "$work/job.json"
        compare "$work/job.json"
        "$jobgen" "$n" --seed "$seed" --inch -o "$work/job.json"
        compare "$work/job.json"
    done
    "$jobgen" "$n" --seed 7 --hits 20 --nibbles 40 --cuts 20 --calls 20 -o "$work/job.json"
    compare "$work/job.json"
    "$jobgen" "$n" --seed 8 --hits 0 --nibbles 1 --cuts 1 --calls 0 --inch -o "$work/job.json"
    compare "$work/job.json"
done
echo "$same jobs post the same program, $differ differ"
[ "$differ" = 0 ]
