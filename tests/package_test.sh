#!/bin/sh
# The Debian package: built from the source tree (lintian passing it), the
# versions of the build and the changelog alike, installed with dpkg into
# an empty root, its quire asked for its version and the size of the
# release reader, its quire-bind binding a text there (for this machine and
# for arm64), the libraries it links to named in Build-Depends, then purged,
# leaving nothing of it behind. Skipped (77) without the packaging tools, or
# when not root (dpkg --root must own the files it unpacks).
#   package_test.sh SOURCE BUILD
set -eu
source_dir=$1 build=$2
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "not root, so dpkg cannot install into a root of its own: skipped"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh "$source_dir/scripts/deb.sh" "$work/out" 2 || fail "the package does not build, or lintian finds an error"
deb=$(ls "$work"/out/quire_*.deb | grep -v dbgsym)

# An empty root whose dpkg database knows the host's copies of what the
# package depends on, so dpkg checks the dependencies instead of being told
# to ignore them; the programs run with the host's libraries.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
: > "$root/var/lib/dpkg/status"
# A host with a second architecture's copy (libc6:arm64 for a cross build)
# names the package ambiguously: the host architecture's copy is the one.
arch=$(dpkg --print-architecture)
for dependency in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/[(|].*//'); do
  { dpkg-query -s "$dependency:$arch" 2>/dev/null || dpkg-query -s "$dependency"; } >> "$root/var/lib/dpkg/status" ||
    fail "the host lacks $dependency"
  echo >> "$root/var/lib/dpkg/status"
done
dpkg --root="$root" --log=/dev/null -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i"; }

version=$(sed -n 's/^project(quire VERSION \([^ ]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ "$("$root/usr/bin/quire" --version | head -n 1)" = "quire $version" ] || fail "the installed quire --version"
[ "$("$root/usr/bin/quire-bind" --version | head -n 1)" = "quire-bind $version" ] || fail "the installed quire-bind --version"
for file in usr/share/man/man1/quire.1.gz usr/share/man/man1/quire-bind.1.gz usr/share/man/man5/quire-manuscript.5.gz \
            usr/share/doc/quire/guide.txt \
            usr/share/bash-completion/completions/quire usr/share/bash-completion/completions/quire-bind \
            usr/share/zsh/vendor-completions/_quire usr/share/zsh/vendor-completions/_quire-bind \
            usr/share/fish/vendor_completions.d/quire.fish usr/share/fish/vendor_completions.d/quire-bind.fish \
            usr/share/doc/quire/copyright; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done

# The packaged reader is the release reader (the one make install builds,
# as the test build's static-reader folder holds it): the same flags, the
# same static link, stripped. Every standalone reader that the packaged
# quire-bind makes is a copy of it.
release=$build/static-reader/quire
[ -f "$release" ] || fail "no release reader at $release to compare with"
packaged_size=$(stat -c %s "$root/usr/bin/quire") release_size=$(stat -c %s "$release")
[ "$packaged_size" = "$release_size" ] ||
  fail "the packaged reader has $packaged_size bytes, the release reader $release_size"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
printf '@title Notes\nthe first line of the notes\n' > notes.txt
"$root/usr/bin/quire-bind" notes.txt -o notes || fail "the installed quire-bind does not bind"
[ "$(./notes --version | head -n 1)" = "quire $version" ] || fail "the bound reader"
"$root/usr/bin/quire-bind" --dump notes | grep -qx 'the first line of the notes' || fail "the bound text"
"$root/usr/bin/quire-bind" "$root/usr/share/doc/quire/guide.txt" --stats >/dev/null || fail "the guide does not bind"

# The arm64 reader, where the package was built with the cross compiler.
if command -v aarch64-linux-gnu-g++ >/dev/null; then
  arm=$root/usr/libexec/quire/aarch64/quire
  file -b "$arm" | grep -q "ARM aarch64" || fail "usr/libexec/quire/aarch64/quire: $(file -b "$arm" 2>&1)"
  [ "$(stat -c %s "$arm")" = "$(stat -c %s "$build/static-reader/aarch64/quire")" ] ||
    fail "the packaged arm64 reader is not the release build's"
  "$root/usr/bin/quire-bind" notes.txt -o notes-arm --target aarch64 -q || fail "no reader bound for aarch64"
  file -b notes-arm | grep -q "ARM aarch64" || fail "notes-arm: $(file -b notes-arm)"
  "$root/usr/bin/quire-bind" --dump notes-arm | grep -qx 'the first line of the notes' || fail "the text bound for aarch64"
fi

# Each library quire-bind links to is built with its -dev package, which
# Build-Depends must name, or the package builds only where it happens to
# be installed (the C library's comes with build-essential; a compiler's own
# libraries have no link in the multiarch folder).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
build_depends=$(sed -n '/^Build-Depends:/,/^[^ ]/{/^Build-Depends:/p;/^ /p}' "$source_dir/debian/control" |
  sed 's/^Build-Depends://' | tr ',' '\n' | sed 's/(.*//; s/ //g')
for library in $(readelf -d "$root/usr/bin/quire-bind" | sed -n 's/.*Shared library: \[\(lib[^.]*\)\..*/\1/p'); do
  link=/usr/lib/$multiarch/$library.so
  [ -e "$link" ] || continue
  owner=$(dpkg -S "$link" | sed 's/:.*//')
  [ "$owner" = libc6-dev ] && continue
  echo "$build_depends" | grep -qx "$owner" || fail "Build-Depends lacks $owner, for $library"
done

dpkg --root="$root" --log=/dev/null -P quire >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg -P"; }
left=
[ ! -d "$root/usr" ] || left=$(find "$root/usr" ! -type d)
[ -z "$left" ] || fail "left after the purge: $left"
! dpkg --root="$root" -s quire >/dev/null 2>&1 || fail "dpkg still knows quire"
echo "package built, installed, used and purged: ok"
