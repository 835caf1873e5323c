#!/bin/sh
# Removes what `make install` put under DESTDIR/PREFIX: the build installs
# into an empty folder first, so the list of files is the install rules'
# own, whatever PREFIX is. Then the folders that are Quire's alone (each
# named quire and those in it, such as libexec/quire/aarch64) go too, when
# they are empty.
#   scripts/uninstall.sh BUILD PREFIX [DESTDIR]
set -eu
build=$1 prefix=$2 destdir=${3:-}
trial=$(mktemp -d)
trap 'rm -rf "$trial"' EXIT
DESTDIR=$trial cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$trial"
find . ! -type d | while read -r file; do
  path="$destdir${file#.}"
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f "$path"
    echo "-- Removed: $path"
  fi
done
find . -depth -type d \( -name quire -o -path "*/quire/*" \) | while read -r folder; do
  rmdir "$destdir${folder#.}" 2>/dev/null || true
done
