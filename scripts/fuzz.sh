#!/usr/bin/env bash
# Installs what is missing (the usual packages plus Debian's clang 16, its libFuzzer and
# sanitizer runtimes, and llvm-16 for readable crash reports), builds the fuzz targets
# into build-fuzz/ and runs each for a while: `scripts/fuzz.sh [seconds] [target...]`
# (60 s and every target by default; QUILLMOOR_JOBS caps the build's parallel jobs).
# New inputs go to build-fuzz/corpus/<target>/, crashing ones to build-fuzz/crashes/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/packages.sh" clang-16 libclang-rt-16-dev llvm-16
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-16/bin/llvm-symbolizer}"
build="${QUILLMOOR_FUZZ_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$build" -G Ninja -DQUILLMOOR_BUILD_FUZZERS=ON
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(shell_words_fuzz hidden_characters_fuzz ordered_json_fuzz snapshot_line_fuzz json_reader_fuzz
           mcp_request_fuzz plan_markdown_fuzz approval_detail_fuzz pending_approvals_fuzz agent_state_fuzz
           status_card_fuzz weather_forecast_fuzz flights_board_fuzz mixpanel_answer_fuzz
           revenue_cat_answer_fuzz shelf_index_fuzz clipboard_history_fuzz approval_flags_fuzz)
fi
cmake --build "$build" --parallel "${QUILLMOOR_JOBS:-$(nproc)}" --target "${targets[@]}"
mkdir -p "$build/crashes"
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  seeds="$root/fuzz/seeds/${target%_fuzz}"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "== $target (${seconds} s)"
  if ! "$build/bin/$target" "${dirs[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
       -rss_limit_mb=4096 -artifact_prefix="$build/crashes/$target-" -print_final_stats=1; then
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "Crashed: ${failed[*]} (inputs in $build/crashes/)"
  exit 1
fi
