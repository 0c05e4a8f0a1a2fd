#!/usr/bin/env bash
# The main job on sample data, for `make run`: on first use writes a small synthetic FactFinder
# download (counties and tracts of a few states) into the per-user folder and creates an AX
# dataset from it; then opens Agemill's window on that dataset with a few areas in the grids.
# Without a display the window is drawn offscreen and saved as a picture instead.
#   tools/run-sample.sh BUILD_DIR
set -euo pipefail
build="${1:-build}"
agemill="$build/gui/agemill"
[ -x "$agemill" ] || agemill="$build/bin/agemill"   # a build without the window
sample="$build/tools/factfinder-sample/factfinder-sample"

if [ -n "${AGEMILL_HOME:-}" ]; then
  folder="$AGEMILL_HOME"
elif [ -n "${XDG_DATA_HOME:-}" ] && [ "${XDG_DATA_HOME:0:1}" = / ]; then
  folder="$XDG_DATA_HOME/agemill"
else
  folder="$HOME/.local/share/agemill"
fi
mkdir -p "$folder/sample"
stem="$folder/sample/DEC_10_SF1_PCT12"
dataset="$folder/sample.dbf"

if [ ! -f "$dataset" ]; then
  if [ ! -f "${stem}h.csv" ]; then
    echo "Writing a sample download (synthetic counts) into $folder/sample ..."
    parts="$(mktemp -d)"
    trap 'rm -rf "$parts"' EXIT
    "$sample" --areas 60 --level 050 --seed 7 --out "$parts/counties"
    "$sample" --areas 400 --level 140 --seed 7 --out "$parts/tracts"
    # One download holding both levels: the counties' files, then the tracts' data lines.
    for s in "" a b c d e f g h; do
      { cat "$parts/counties$s.csv"; tail -n +5 "$parts/tracts$s.csv"; } > "$parts/all$s.csv"
    done
    for s in "" a b c d e f g h; do mv "$parts/all$s.csv" "$stem$s.csv"; done
  fi
  echo "Creating the AX dataset $dataset ..."
  "$agemill" create "$stem" "$dataset"
fi

# A few areas: the first two counties and the first tract of the list.
mapfile -t keys < <("$agemill" list "$dataset" | awk '$1 ~ /^050/ && n < 2 { print substr($1, 1, 14); n++ } $1 ~ /^140/ && t < 1 { print substr($1, 1, 14); t++ }')
args=("$dataset")
for k in "${keys[@]}"; do args+=(--area "$k"); done
args+=(--view 3)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  picture="$(cd "$build" && pwd)/agemill.png"
  QT_QPA_PLATFORM=offscreen "$agemill" "${args[@]}" --screenshot "$picture"
  echo "No display: Agemill's window with the sample dataset was drawn offscreen; the picture is $picture"
else
  exec "$agemill" "${args[@]}"
fi
