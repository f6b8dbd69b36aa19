#!/usr/bin/env bash
# Makes the short sample recordings that ship inside the catalogue, so a fresh installation can play
# something at once. Each sample is named <type>-<seq>-<part>.mp3 after the catalogue item it belongs
# to; the catalogue tool stores it in that item's detail row. The MP3 files are committed, so building
# needs neither espeak-ng nor lame: run this only to change the samples.
#   scripts/make-samples.sh [output folder]   (default: src/dataobj/samples)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/src/dataobj/samples}"
for tool in espeak-ng lame; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install espeak-ng lame" >&2; exit 1; }
done
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# item id, then the sentence read for it
samples=(
  "S-1-1|This is a short sample recording. It stands in for the first sermon of the catalogue, so that the player has something to play."
  "L-1-1|This is a short sample recording. It stands in for the first letter of the catalogue."
  "Y-1-1|This is a short sample recording. It stands in for the first saying of the catalogue."
  "S-7-2|This is a short sample recording. It stands in for the second part of sermon seven."
)
for entry in "${samples[@]}"; do
  id="${entry%%|*}"
  text="${entry#*|}"
  espeak-ng -v en -s 150 -w "$tmp/$id.wav" "$text"
  # Mono, 22.05 kHz, constant 48 kbps: a few seconds stay far below 100 KB.
  lame --quiet -m m --resample 22.05 -b 48 --cbr --tt "Sample $id" "$tmp/$id.wav" "$out/$id.mp3"
  size=$(stat -c %s "$out/$id.mp3")
  if [ "$size" -ge 102400 ]; then
    echo "$id.mp3 is $size bytes, over the 100 KB limit" >&2
    exit 1
  fi
  echo "$out/$id.mp3: $size bytes"
done
