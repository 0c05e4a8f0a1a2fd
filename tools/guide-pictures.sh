#!/usr/bin/env bash
# The pictures of the user guide (docs/guide.html), taken of the real window by the program's own
# screenshot command, offscreen, on a small synthetic download; the build runs it and puts the
# pictures beside the guide in the shipped folder.
#   tools/guide-pictures.sh AGEMILL FACTFINDER_SAMPLE SHARE_DIR WORK_DIR
set -euo pipefail
agemill="$1"
sample="$2"
share="$3"
work="$4"

rm -rf "$work"
mkdir -p "$work/home" "$work/census"
export AGEMILL_HOME="$work/home" AGEMILL_SHARE="$share" QT_QPA_PLATFORM=offscreen
log="$work/log.txt"
trap 'echo "guide-pictures: failed; see $log" >&2' ERR

# The counties of a few states, and settings with an age range for Grid 3.
dataset="$work/census/counties.dbf"
"$sample" --areas 40 --level 050 --seed 7 --out "$work/census/DEC_10_SF1_PCT12" >>"$log" 2>&1
"$agemill" create "$work/census/DEC_10_SF1_PCT12" "$dataset" >>"$log" 2>&1
printf '[Folders]\r\nage1=18\r\nage2=64\r\n' >"$work/home/agemill.ini"
# Two counties: the first two of the list.
mapfile -t keys < <("$agemill" list "$dataset" | awk 'NR <= 2 { print substr($1, 1, 14) }')
areas=()
for k in "${keys[@]}"; do areas+=(--area "$k"); done

shot() { "$agemill" "$@" >>"$log" 2>&1; }
shot --screenshot "$share/guide-start.png"
shot "$dataset" --screenshot "$share/guide-open.png"
shot "$dataset" "${areas[@]}" --view 1 --screenshot "$share/guide-grid1.png"
shot "$dataset" "${areas[@]}" --view 2 --screenshot "$share/guide-grid2.png"
shot "$dataset" "${areas[@]}" --view 3 --screenshot "$share/guide-grid3.png"
