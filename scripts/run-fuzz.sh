#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz for a while, all at once, each on
# its seed corpus (fuzz/corpus/<target>, read only) and a working corpus of
# its own (build/fuzz/corpus/<target>), with bounds on time per input and on
# memory. Prints each target's figures; exits 1 when any target found a
# fault (the input that shows it is kept in build/fuzz/artifacts/<target>/).
#
#   scripts/run-fuzz.sh [SECONDS] [TARGET...]     (default 25 s, every target)
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
shift || true
bin=build/fuzz/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in job_file hooks nc_reader; do
    [ -x "$bin/fuzz_$t" ] && targets+=("$t")
  done
fi

pids=()
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/artifacts/$t"
  "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t/" \
    "build/fuzz/corpus/$t" "fuzz/corpus/$t" >"build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=passed; else result=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$t.log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1 s/p' "build/fuzz/$t.log")
  cov=$(grep -o 'cov: [0-9]*' "build/fuzz/$t.log" | tail -1)
  corpus=$(ls "build/fuzz/corpus/$t" | wc -l)
  echo "fuzz_$t: $result, ${runs:-0} runs in ${took:-less than $seconds s}, ${cov:-cov: ?}, $corpus inputs in its corpus"
  if [ "$result" = FAILED ]; then
    grep -E 'ERROR|runtime error|SUMMARY|fuzz:|Test unit written' "build/fuzz/$t.log" | head -20
  fi
done
exit $status
