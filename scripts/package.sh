#!/usr/bin/env bash
# Builds the Debian package and proves it on a system that has never seen the program:
#   1. builds, renders the icons and makes build/varelta_<version>_amd64.deb with CPack;
#   2. validates the installed desktop entry and metainfo (scripts/check-install.sh);
#   3. makes a fresh Debian 12 root with debootstrap (from the archive this machine's apt uses),
#      installs the package there with `apt-get install ./…deb`, runs `varelta --version` and starts
#      the program offscreen as an ordinary user for a few seconds;
#   4. removes the package again and checks that nothing is left behind but that user's data folder.
#
#   scripts/package.sh            the whole road in a throw-away root under /tmp (root; about 3 minutes)
#   scripts/package.sh --host     steps 3 and 4 on this machine itself (a dedicated CI machine only)
#   scripts/package.sh --deb-only steps 1 and 2
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VARELTA_BUILD_DIR:-build}
mode=chroot
case "${1:-}" in
  "") ;;
  --host) mode=host ;;
  --deb-only) mode=none ;;
  *) echo "usage: $0 [--host | --deb-only]" >&2; exit 2 ;;
esac
if [ "$mode" != none ] && [ "$(id -u)" -ne 0 ]; then
  echo "Installing the package needs root." >&2
  exit 1
fi
if [ "$mode" = chroot ] && ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

scripts/build.sh
scripts/check-install.sh "$BUILD_DIR"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
deb="$(cd "$BUILD_DIR" && pwd)/varelta_${version}_$(dpkg --print-architecture).deb"
echo "package: $deb ($(stat -c %s "$deb") bytes)"
[ "$mode" = none ] && exit 0

work=$(mktemp -d /tmp/varelta-package.XXXXXX)
target=/
run_in() { bash -c "$1"; }
cleanup() {
  if [ "$mode" = chroot ]; then
    umount "$target/proc" 2>/dev/null || true
    # --one-file-system: never follow a mount that is still in place
    rm -rf --one-file-system "$work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

if [ "$mode" = chroot ]; then
  target="$work/root"
  # The first archive address of this machine's own apt sources, so the root comes from the same place.
  mirror=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || { echo "No archive address in /etc/apt/sources.list*" >&2; exit 1; }
  echo "making a fresh Debian 12 root in $target"
  start=$SECONDS
  debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
  echo "debootstrap: $((SECONDS - start)) s"
  # The same suites as this machine (updates and security too), so the libraries the package was
  # built against are there in at least that version.
  rm -f "$target/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && cp "$f" "$target$f"
  done
  cp /etc/resolv.conf "$target/etc/resolv.conf"
  mount -t proc proc "$target/proc"
  run_in() { chroot "$target" /bin/bash -c "$1"; }
fi

# The scratch folder as the commands in the root see it.
[ "$mode" = chroot ] && inner=/tmp || inner="$work"
cp "$deb" "$target$inner/varelta.deb"
# apt's answers go to a log that is shown when a step fails; no terminal log in a root without /dev/pts.
apt_env="export DEBIAN_FRONTEND=noninteractive LC_ALL=C; quiet_apt() { apt-get -y -q -o Dpkg::Use-Pty=0 \"\$@\" \
  >>$inner/apt.log 2>&1 || { tail -n 30 $inner/apt.log; return 1; }; }"
# Everything outside the volatile folders, the package database and the homes; compared before the
# package goes in and after it is gone.
snapshot() {
  run_in "find / -xdev \\( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/tmp -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /home -o -path /root -o -path /work \\) -prune -o -print | sort" >"$1"
}

# The user who will start the program, made before the first snapshot.
home=/home/listener
if [ "$mode" = chroot ]; then
  run_in "useradd -m -d $home listener"
  as_user="chroot --userspec=listener:listener $target"
else
  home="$work/home"
  mkdir -p "$home"
  as_user=""
fi

start=$SECONDS
run_in "$apt_env; quiet_apt update && quiet_apt install $inner/varelta.deb"
echo "first install with its dependencies: $((SECONDS - start)) s"
# The dependencies stay; what is compared is what the package itself adds and leaves.
run_in "$apt_env; quiet_apt purge varelta"
snapshot "$work/before"

run_in "$apt_env; quiet_apt install $inner/varelta.deb"
run_in "dpkg -L varelta" >"$work/files"
got=$(run_in "varelta --version")
[ "$got" = "Varelta $version" ] || { echo "varelta --version said \"$got\"" >&2; exit 1; }
echo "installed: $got"

# An ordinary user with an empty home starts the program, which must still be running after a few
# seconds and must have made its data folder with the catalogue in it.
set +e
$as_user env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen timeout 8 varelta >"$work/run.log" 2>&1
rc=$?
set -e
if [ "$rc" -ne 124 ]; then
  echo "the installed program ended with $rc within 8 seconds:" >&2
  cat "$work/run.log" >&2
  exit 1
fi
db="$home/Documents/com.orbekin.vr/com.orbekin.vr.db"
[ "$mode" = chroot ] && db_path="$target$db" || db_path="$db"
[ -s "$db_path" ] || { echo "the program made no $db" >&2; cat "$work/run.log" >&2; exit 1; }
echo "ran offscreen for 8 s; data folder: $(dirname "$db")"

run_in "$apt_env; quiet_apt purge varelta"
snapshot "$work/after"
if ! diff -u "$work/before" "$work/after"; then
  echo "removing the package left files behind or took others away" >&2
  exit 1
fi
while read -r f; do
  [ "$f" = / ] || [ "$f" = /. ] && continue
  if [ -f "$target$f" ] && ! grep -qxF "$f" "$work/before"; then
    echo "left behind: $f" >&2
    exit 1
  fi
done <"$work/files"
[ -s "$db_path" ] || { echo "removing the package took the user's data folder" >&2; exit 1; }
echo "removed: nothing left but $(dirname "$db")"
