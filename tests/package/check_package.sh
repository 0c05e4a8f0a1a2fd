#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked under a scratch folder (no root, nothing
# installed on the machine) and run from there with a clean environment.
#   tests/package/check_package.sh TREE
# TREE is the build tree the package was made in (`make package`: build-release). Checks:
#   - the package's fields: its dependencies are the run-time libraries, never build tools;
#   - its files: the two programs, the shipped files, the desktop entry, the icon and the
#     manual pages, and nothing else;
#   - the desktop entry passes desktop-file-validate and names the installed program and icon;
#   - the manual pages format without warnings and describe every command of each program,
#     and morvane's examples run as printed;
#   - the installed programs, run from where they were unpacked, find their shipped files there
#     (the per-user folder is seeded from them), create a dataset from a small download, list
#     it, show its table with morvane, and draw the window offscreen;
#   - the program in the build tree finds the build tree's shipped files the same way.
# Prints the package's name, size and dependencies; fails on the first fault, saying which.
set -euo pipefail
tree=$(cd "${1:?usage: check_package.sh BUILD_TREE}" && pwd)

fail() { echo "check_package: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$tree/CMakeCache.txt")
deb="$tree/agemill_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb (make package)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# --- the package's fields -------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "depends: $depends"
[ "$(dpkg-deb -f "$deb" Package)" = agemill ] || fail "the package is not named agemill"
# The package names alone, one a line (alternatives split too).
names=$(sed -E 's/ *\([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  grep -Fxq -- "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
# What only building or testing needs must never be asked of a user.
if grep -Eq -- '-dev$|gtest|gmock|sqlite|clang|cmake|bison' <<<"$names"; then
  fail "Depends names a build or test package: $depends"
fi

# --- its files ------------------------------------------------------------------------------
expected=(
  ./usr/bin/agemill
  ./usr/bin/morvane
  ./usr/share/agemill/pct12.dbf
  './usr/share/agemill/$$listbox.dbf'
  ./usr/share/agemill/guide.html
  ./usr/share/applications/agemill.desktop
  ./usr/share/icons/hicolor/scalable/apps/agemill.svg
  ./usr/share/man/man1/agemill.1.gz
  ./usr/share/man/man1/morvane.1.gz
)
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort > "$scratch/files"
for f in "${expected[@]}"; do
  grep -Fxq -- "$f" "$scratch/files" || fail "the package lacks $f"
done
# Anything else is a mistake (a library, a header, a test program), except more shipped files.
unexpected=$(grep -Fxv -f <(printf '%s\n' "${expected[@]}") "$scratch/files" |
             grep -v '^\./usr/share/agemill/' || true)
[ -z "$unexpected" ] || fail "the package holds files it should not: $unexpected"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
for program in agemill morvane; do
  libraries=$(ldd "$bin/$program")
  if grep -q 'not found' <<<"$libraries"; then
    fail "$program needs libraries that are not there: $(grep 'not found' <<<"$libraries")"
  fi
done

# --- the desktop entry ----------------------------------------------------------------------
entry="$root/usr/share/applications/agemill.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects agemill.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$bin/${exec_line%% *}" ] || fail "the desktop entry runs \"${exec_line%% *}\", not an installed program"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"

# --- the manual pages -----------------------------------------------------------------------
for page in agemill morvane; do
  file="$root/usr/share/man/man1/$page.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null || echo "man failed")
  [ -z "$warnings" ] || fail "$page.1 does not format cleanly: $warnings"
done
# Every command a program's usage text lists is described in its page (a ".B word" line opens
# each command's entry; the page writes a hyphen as \-).
# (Whole texts are read before grep -q, which may stop reading early: with pipefail a writer cut
# off that way would turn a match into a failure.)
described() {
  local text
  text=$(zcat "$root/usr/share/man/man1/$1.1.gz" | sed 's/\\-/-/g')
  grep -Eq "^\.B $2( |$)" <<<"$text"
}
mapfile -t commands < <("$bin/agemill" --help | sed -n 's/^ *agemill \([a-z][a-z-]*\) .*/\1/p')
[ ${#commands[@]} -ge 5 ] || fail "agemill --help lists no command words"
for c in "${commands[@]}"; do
  described agemill "$c" || fail "agemill.1 does not describe the command $c"
done
mapfile -t commands < <("$bin/morvane" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\).*/\1/p')
[ ${#commands[@]} -ge 10 ] || fail "morvane --help lists no commands"
for c in "${commands[@]}"; do
  described morvane "$c" || fail "morvane.1 does not describe the command $c"
done

# The examples of morvane's page run as printed (in a scratch folder, with the installed morvane).
mkdir -p "$scratch/examples"
zcat "$root/usr/share/man/man1/morvane.1.gz" | sed -n '/^\.SH EXAMPLES/,/^\.fi/p' |
  grep '^morvane ' | sed "s/\\\\(aq/'/g; s/\\\\-/-/g" > "$scratch/examples/run.sh"
[ -s "$scratch/examples/run.sh" ] || fail "morvane.1 has no examples"
(cd "$scratch/examples" && PATH="$bin:$PATH" bash -e run.sh > run.out 2>&1) ||
  fail "an example of morvane.1 fails: $(tail -n 3 "$scratch/examples/run.out")"

# --- the installed programs, run as a user runs them ----------------------------------------
sample="$tree/tools/factfinder-sample/factfinder-sample"
download="$scratch/download/DEC_10_SF1_PCT12"
mkdir -p "$scratch/download"
"$sample" --areas 12 --level 050 --seed 5 --out "$download" >/dev/null

# A clean environment: no AGEMILL_SHARE or AGEMILL_HOME, a fresh home, no display.
as_user() {
  local home=$1; shift
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}
home="$scratch/home"
mkdir -p "$home"
dataset="$scratch/sample.dbf"
as_user "$home" "$bin/agemill" create "$download" "$dataset" > "$scratch/create.out" 2>&1 ||
  fail "agemill create failed: $(cat "$scratch/create.out")"
# The per-user folder was seeded from the installed shipped files.
cmp -s "$home/.local/share/agemill/pct12.dbf" "$root/usr/share/agemill/pct12.dbf" ||
  fail "the installed agemill did not take its tables from $root/usr/share/agemill"

as_user "$home" "$bin/agemill" list "$dataset" > "$scratch/list.out" ||
  fail "agemill list failed"
areas=$(wc -l < "$scratch/list.out")
[ "$areas" -eq 12 ] || fail "agemill list shows $areas areas, the download has 12"
grep -Evq '^050' "$scratch/list.out" && fail "agemill list shows an area that is not a county"
first=$(head -n 1 "$scratch/list.out" | cut -c 1-14)
echo "agemill list: $areas areas, the first: $(head -n 1 "$scratch/list.out")"

as_user "$home" "$bin/morvane" info "$dataset" > "$scratch/info.out" || fail "morvane info failed"
# One record for each area in each of the nine files.
grep -qx 'records: 108' "$scratch/info.out" ||
  fail "morvane info does not show the 12 x 9 records: $(cat "$scratch/info.out")"
echo "morvane info: $(grep -E '^(records|fields):' "$scratch/info.out" | tr '\n' ' ')"

picture="$tree/agemill-installed.png"
as_user "$home" "$bin/agemill" "$dataset" --area "$first" --view 2 --screenshot "$picture" \
  > "$scratch/window.out" 2>&1 || fail "the installed window failed: $(cat "$scratch/window.out")"
[ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the installed window's picture is not a PNG"
echo "window: drawn offscreen into $picture"

# --- the build tree's program finds the build tree's shipped files --------------------------
built="$tree/gui/agemill"
[ -x "$built" ] || built="$tree/bin/agemill"
home2="$scratch/home2"
mkdir -p "$home2"
as_user "$home2" "$built" list "$dataset" > /dev/null || fail "$built list failed"
cmp -s "$home2/.local/share/agemill/pct12.dbf" "$tree/share/agemill/pct12.dbf" ||
  fail "$built did not take its tables from $tree/share/agemill"
echo "check_package: all checks passed"
