#!/usr/bin/env bash
# Writes the alert cues: one short chime per sound theme and played event kind, as
# 16-bit mono PCM WAV of at most 1.5 s, into resources/Resources/Sounds/<theme>-<kind>.wav.
# The cues are committed; run this again only to change them (needs sox).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources/Resources/Sounds"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=22050

# note <file> <wave> <seconds> <hertz>: one struck tone that dies away.
note() {
  local file=$1 wave=$2 seconds=$3 hertz=$4
  sox -q -n -r "$rate" -c 1 -b 16 "$file" synth "$seconds" "$wave" "$hertz" \
    fade l 0.004 "$seconds" "$(awk "BEGIN{print $seconds*0.85}")"
}

# cue <theme> <kind> <wave> <seconds per note> <hertz>...: the notes one after another,
# levelled to -4 dBFS.
cue() {
  local theme=$1 kind=$2 wave=$3 seconds=$4
  shift 4
  local parts=() i=0
  for hertz in "$@"; do
    note "$work/$i.wav" "$wave" "$seconds" "$hertz"
    parts+=("$work/$i.wav")
    i=$((i + 1))
  done
  sox -q "${parts[@]}" -b 16 "$out/$theme-$kind.wav" gain -n -4
  rm -f "${parts[@]}"
}

# glass: bright sine bells.
cue glass completed      sine 0.22 1046.5 1568.0
cue glass needsAttention sine 0.18 1318.5 1975.5 1318.5 1975.5
cue glass reconnected    sine 0.16 987.8 1318.5 1760.0
cue glass disconnected   sine 0.16 1760.0 1318.5 987.8
cue glass failed         sine 0.30 659.3 523.3

# soft: low, round triangle tones.
cue soft completed      triangle 0.28 523.3 784.0
cue soft needsAttention triangle 0.24 659.3 880.0 659.3
cue soft reconnected    triangle 0.22 440.0 587.3 784.0
cue soft disconnected   triangle 0.22 784.0 587.3 440.0
cue soft failed         triangle 0.36 392.0 311.1

# pixel: short square-wave blips.
cue pixel completed      square 0.10 1046.5 1318.5 1568.0
cue pixel needsAttention square 0.09 1568.0 1568.0 2093.0 2093.0
cue pixel reconnected    square 0.09 784.0 1046.5 1568.0
cue pixel disconnected   square 0.09 1568.0 1046.5 784.0
cue pixel failed         square 0.16 392.0 311.1 261.6

for f in "$out"/*.wav; do
  length=$(soxi -D "$f")
  awk "BEGIN{exit !($length <= 1.5)}" || { echo "too long: $f ($length s)" >&2; exit 1; }
done
echo "wrote $(ls "$out"/*.wav | wc -l) cues to $out"
