#!/usr/bin/env bash
# The checks of the installation that need no root and no network (CTest runs them):
# `cmake --install` into a scratch folder puts every file where the desktop looks, the desktop entry
# and the metainfo pass their validators and agree with each other, and CPack's .deb holds exactly
# those files and depends on the Qt libraries. Leaves the package as BUILD/varelta_<version>_<arch>.deb.
#   scripts/check-install.sh [BUILD]   (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
id=com.orbekin.vr
sizes="16 24 32 48 64 128 256 512"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
r="$tmp/root/usr"
[ -x "$r/bin/varelta" ] || fail "no program in bin/"
desktop="$r/share/applications/$id.desktop"
metainfo="$r/share/metainfo/$id.metainfo.xml"
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
[ -f "$r/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for s in $sizes; do
  png="$r/share/icons/hicolor/${s}x${s}/apps/$id.png"
  [ -f "$png" ] || fail "no ${s}x${s} icon"
  # width and height are the big-endian words at bytes 16 and 20 of a PNG's header
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $dims"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
appstreamcli validate --no-net --no-color "$metainfo" >"$tmp/appstream.log" 2>&1 ||
  { cat "$tmp/appstream.log" >&2; fail "appstreamcli refused the metainfo"; }
grep -qx "Exec=varelta" "$desktop" || fail "the desktop entry does not start varelta"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo launches another desktop entry"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb="$build/varelta_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "CPack made no $deb"
(cd "$tmp/root" && find . -type f | sed 's|^\.||' | sort) >"$tmp/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\.||' | sort >"$tmp/packaged"
diff -u "$tmp/installed" "$tmp/packaged" || fail "the package does not hold what cmake --install puts"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libqt6multimedia6 libmpg123-0 libsqlite3-0 libebur128-1; do
  [[ "$depends" == *"$lib "* ]] || fail "the package does not depend on $lib: $depends"
done
echo "check-install: $deb passes"
