#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every libFuzzer target of a fuzz build (make fuzz) for a set time:
#   scripts/run-fuzzers.sh BUILD_FOLDER SECONDS [TARGET...]
# Each target first replays its kept findings (fuzz/regressions/TARGET/), then fuzzes from a
# fresh scratch copy of its seeds (fuzz/corpus/TARGET/) with its dictionary. The seeds in the
# repository are never written to. Fails when any target fails; a finding's input is left in
# BUILD_FOLDER/fuzz-run/TARGET/ and is named in the output. libFuzzer runs on one core, so as
# many targets run at once as there are cores (FUZZ_JOBS to choose): each still fuzzes for
# SECONDS, and its output is shown whole once all have ended.
set -euo pipefail

build=${1:?usage: $0 BUILD_FOLDER SECONDS [TARGET...]}
seconds=${2:?usage: $0 BUILD_FOLDER SECONDS [TARGET...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ini_fuzzer template_fuzzer names_fuzzer jpeg_fuzzer metadata_fuzzer)

# Longest input each target makes. A template or naming input is applied once for every image
# name it carries, so its work grows with the square of its length: kept short, no input stalls
# a run. The JPEG length leaves room for small real pictures, the metadata length for a marker
# of every kind and an extended XMP in a few chunks.
declare -A max_len=(
  [ini_fuzzer]=2048
  [template_fuzzer]=8192
  [names_fuzzer]=1024
  [jpeg_fuzzer]=65536
  [metadata_fuzzer]=131072
)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Fuzzes one target, printing what it did; fails when the target does.
fuzz_target() {
  local target=$1
  local binary=$build/fuzz/$target
  local work=$build/fuzz-run/$target

  local regressions=("$root/fuzz/regressions/$target/"*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $target: replaying ${#regressions[@]} kept findings"
    if ! "$binary" -timeout=10 -rss_limit_mb=2048 "${regressions[@]}" >"$work/regressions.log" 2>&1; then
      tail -n 40 "$work/regressions.log"
      echo "== $target: a kept finding fails again (log: $work/regressions.log)"
      echo "$target (regression)" >"$work/failed"
      return 1
    fi
  fi

  echo "== $target: fuzzing for ${seconds} s"
  local options=(-max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10
                 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/")
  local dict=$root/fuzz/dict/$target.dict
  [ -f "$dict" ] && options+=(-dict="$dict")
  if "$binary" "${options[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1; then
    # The last status line: runs, coverage, features, corpus size.
    local status
    status=$(grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1 || true)
    echo "$target: $status" >"$work/summary"
    echo "   $status"
  else
    tail -n 60 "$work/fuzz.log"
    echo "== $target: FOUND A PROBLEM (log: $work/fuzz.log); input:"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null || true
    echo "$target" >"$work/failed"
    return 1
  fi
}

jobs=${FUZZ_JOBS:-$(nproc)}
echo "== fuzzing ${targets[*]} for ${seconds} s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  work=$build/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true  # a failure is read from its target's files below
    running=$((running - 1))
  fi
  fuzz_target "$target" >"$work/output" 2>&1 &
  running=$((running + 1))
done
wait

# A target passed only when it left its summary: one that ended any other way has failed.
failed=()
summary=()
for target in "${targets[@]}"; do
  work=$build/fuzz-run/$target
  cat "$work/output"
  if [ -f "$work/summary" ]; then
    summary+=("$(cat "$work/summary")")
  elif [ -f "$work/failed" ]; then
    failed+=("$(cat "$work/failed")")
  else
    failed+=("$target (ended without a result)")
  fi
done

echo
for line in "${summary[@]}"; do echo "$line"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing failed: ${failed[*]}"
  echo "Keep each input in fuzz/regressions/TARGET/ once its cause is fixed."
  exit 1
fi
echo "Fuzzing found nothing in ${#targets[@]} targets."
