#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# its corpus in the tree (tests/fuzz/<target>/corpus).
#
#   tools/fuzz.sh [--seconds N] [--merge] [target...]
#
# --seconds  time per target (default 60, or $FUZZ_SECONDS)
# --merge    add the new inputs that reach new code to the corpus in the tree
# New inputs go to $TRELLUNE_FUZZ_BUILD/work/<target>; an input that breaks a
# target is written to $TRELLUNE_FUZZ_BUILD/artifacts/<target>/ and the script
# ends with status 1 after the remaining targets have run.
#
# Needs the Debian packages clang and libclang-rt-14-dev, which are not in
# tools/packages-test.txt: CI replays the corpus with the normal compiler instead.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TRELLUNE_FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
MERGE=0
TARGETS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_PER_TARGET=$2; shift 2 ;;
    --merge) MERGE=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) TARGETS+=("$1"); shift ;;
  esac
done
if [ "${#TARGETS[@]}" -eq 0 ]; then
  mapfile -t TARGETS < <(cd "$ROOT/tests/fuzz" && ls -d */ | tr -d /)
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DTRELLUNE_FUZZ=ON -DTRELLUNE_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target "${TARGETS[@]/#/fuzz_}"

failed=()
for target in "${TARGETS[@]}"; do
  corpus=$ROOT/tests/fuzz/$target/corpus
  work=$BUILD/work/$target
  artifacts=$BUILD/artifacts/$target
  mkdir -p "$work" "$artifacts"
  echo "== $target: ${SECONDS_PER_TARGET}s"
  if ! "$BUILD/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$corpus" \
      2>"$BUILD/work/$target.log"; then
    failed+=("$target")
    grep -E 'ERROR|fuzz property broken|SUMMARY|Test unit written' "$BUILD/work/$target.log" || true
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$BUILD/work/$target.log" || true
  if [ "$MERGE" -eq 1 ]; then
    "$BUILD/fuzz_$target" -merge=1 "$corpus" "$work" 2>/dev/null
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "broken: ${failed[*]} (inputs in $BUILD/artifacts/)" >&2
  exit 1
fi
echo "all targets ran clean"
