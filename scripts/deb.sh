#!/bin/sh
# Builds the Debian package from a copy of the source tree (the build
# folders and .git left out), so that the package build writes nothing
# beside the checkout; the .deb lands in OUT. Then lintian looks at it and
# fails the build on an error.
#   scripts/deb.sh OUT [JOBS]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=$1 jobs=${2:-2}
version=$(sed -n 's/^project(quire VERSION \([^ ]*\) .*/\1/p' "$top/CMakeLists.txt")
packaged=$(cd "$top" && dpkg-parsechangelog -S Version)
if [ "$version" != "$packaged" ]; then
  echo "the version is $version in CMakeLists.txt but $packaged in debian/changelog" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/quire-$version
rm -rf "$tree"
mkdir "$tree"
(cd "$top" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -C "$tree" -xf -
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || {
  tail -40 "$out/build.log" >&2
  exit 1
}
rm -rf "$tree"
deb=$(ls "$out"/quire_"$version"_*.deb)
echo "built $deb"
lintian --fail-on error "$deb"
