#!/usr/bin/env bash
# Builds the Debian package and checks it: the files it installs (against
# tests/packaging/expected-files.txt, from the package and from a DESTDIR
# install), its dependencies, the desktop entries and the AppStream file, and
# what its maintainer scripts do to the raw-capture helper: root:linkconf,
# mode 0750, exactly cap_net_raw+ep while raw capture is enabled, no
# capability otherwise, and no capability on any other file. The maintainer
# scripts run against an unpacked copy of the package (DPKG_ROOT), never
# against this machine's own files.
#
# Usage: scripts/check-package.sh [BUILD_DIR]   (default build/package)
# Needs: cmake, ninja, dpkg-dev, desktop-file-utils, appstream, libcap2-bin
# (scripts/install-deps.sh). The capability checks need root and a file
# system with file capabilities; without them they are skipped with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${1:-build/package}
expected=$source_dir/tests/packaging/expected-files.txt

failures=0
passes=0
pass() { passes=$((passes + 1)); echo "ok: $*"; }
fail() { failures=$((failures + 1)); echo "FAILED: $*" >&2; }

echo "== configure and build ($build, prefix /usr)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DLINKCONF_BUILD_TESTS=OFF -DLINKCONF_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

echo "== cpack -G DEB"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/packages/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAILED: no single .deb in $build/packages" >&2; exit 1; }
deb=${debs[0]}
pass "package built: $(basename "$deb")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files and links under $1, relative, sorted.
listing() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }

# Compares a listing with the expected list, groups included.
compare() {
  local what=$1 actual=$2 ok=1 path group
  while read -r path group; do
    [[ -z $path || $path == \#* ]] && continue
    if [[ -n $group ]] && ! grep -qx "usr/bin/$group" "$actual"; then
      grep -qx "$path" "$actual" && { fail "$what: $path is installed without usr/bin/$group"; ok=0; }
    elif ! grep -qx "$path" "$actual"; then
      fail "$what: $path is missing"; ok=0
    fi
  done <"$expected"
  local known
  known=$(grep -v '^#' "$expected" | awk 'NF { print $1 }' | LC_ALL=C sort)
  while read -r path; do
    fail "$what: $path is not in tests/packaging/expected-files.txt"; ok=0
  done < <(LC_ALL=C comm -13 <(echo "$known") "$actual")
  ((ok)) && pass "$what installs exactly the expected files ($(wc -l <"$actual"))"
  return 0
}

echo "== files"
root=$work/root
dpkg-deb -x "$deb" "$root"
listing "$root" >"$work/package.list"
compare "the package" "$work/package.list"
DESTDIR=$work/destdir cmake --install "$build" >/dev/null
listing "$work/destdir" >"$work/destdir.list"
compare "cmake --install" "$work/destdir.list"

echo "== control"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libcap2-bin passwd libc6 libqt6widgets6; do
  [[ $depends == *"$needed"* ]] && pass "depends on $needed" || fail "Depends lacks $needed: $depends"
done
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [[ -x $work/control/$script ]] && sh -n "$work/control/$script" &&
    pass "$script present and well-formed" || fail "$script missing or malformed"
done

echo "== desktop entries and AppStream"
shopt -s nullglob
for entry in "$root"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) && [[ -z $out ]] &&
    pass "desktop-file-validate $(basename "$entry")" || fail "desktop-file-validate $(basename "$entry"): $out"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] &&
    pass "icon $icon installed" || fail "no icon $icon for $(basename "$entry")"
done
for info in "$root"/usr/share/metainfo/*.xml; do
  out=$(appstreamcli validate --no-net "$info" 2>&1) &&
    pass "appstreamcli validate $(basename "$info")" || fail "appstreamcli validate $(basename "$info"): $out"
done
for page in "$root"/usr/share/man/man1/*.gz; do
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) &&
    [[ -z $out ]] && pass "man page $(basename "$page")" || fail "man page $(basename "$page"): $out"
done

echo "== the raw-capture helper under the maintainer scripts"
helper=$root/usr/libexec/linkconf/linkconf-open
mode_of() { stat -c '%a %u:%g' "$1"; }
caps_of() { getcap "$1" | awk '{ print $2 }'; }
if [[ $(id -u) -ne 0 ]]; then
  echo "note: not root: capability checks skipped"
elif ! setcap cap_net_raw+ep "$helper" 2>/dev/null || [[ $(caps_of "$helper") != cap_net_raw=ep ]]; then
  echo "note: this file system holds no file capabilities: capability checks skipped"
else
  setcap -r "$helper"
  mkdir -p "$root/etc"
  printf 'root:x:0:\n' >"$root/etc/group"
  printf 'root:*::\n' >"$root/etc/gshadow"
  run() { DPKG_ROOT=$root sh "$work/control/$1" "${@:2}"; }

  run postinst configure >/dev/null
  gid=$(awk -F: '$1 == "linkconf" { print $3 }' "$root/etc/group")
  [[ -n $gid ]] && pass "postinst made the group linkconf" || fail "postinst made no group linkconf"
  [[ $(mode_of "$helper") == "750 0:$gid" ]] && pass "helper is root:linkconf 0750" ||
    fail "helper is $(mode_of "$helper"), not 750 0:$gid"
  [[ -z $(caps_of "$helper") ]] && pass "raw capture off by default: no capability" ||
    fail "helper carries $(caps_of "$helper") by default"

  mkdir -p "$root/etc/linkconf" && touch "$root/etc/linkconf/enable-raw-capture"
  run postinst configure >/dev/null
  [[ $(caps_of "$helper") == cap_net_raw=ep ]] && pass "enabled: helper carries exactly cap_net_raw+ep" ||
    fail "enabled: helper carries '$(caps_of "$helper")'"
  [[ $(mode_of "$helper") == "750 0:$gid" ]] || fail "enabled: helper is $(mode_of "$helper")"
  others=$(getcap -r "$root" 2>/dev/null | grep -v "^$helper " || true)
  [[ -z $others ]] && pass "no other file carries a capability (linkconf none)" || fail "capabilities on: $others"

  rm "$root/etc/linkconf/enable-raw-capture"
  run postinst configure >/dev/null
  [[ -z $(caps_of "$helper") ]] && pass "disabled again: capability removed" ||
    fail "disabled: helper still carries $(caps_of "$helper")"

  touch "$root/etc/linkconf/enable-raw-capture"
  run postinst configure >/dev/null
  run prerm remove
  [[ -z $(caps_of "$helper") ]] && pass "prerm removes the capability" || fail "prerm left $(caps_of "$helper")"
  run postrm purge
  [[ ! -e $root/etc/linkconf ]] && ! grep -q '^linkconf:' "$root/etc/group" &&
    pass "postrm purge removes the switch and the group" || fail "postrm purge left the switch or the group"
fi

echo "$passes passed, $failures failed"
((failures == 0))
