#!/bin/sh
# The install rules of a release build into a temporary DESTDIR: every file
# in its place, the installed quire-bind binding a reader from another folder
# (with the reader beside it in bin, then in the prefix's libexec folder), the
# arm64 reader in libexec/quire/aarch64 bound for that machine (when the build
# has the cross compiler), and the uninstall taking away all it put there.
#   install_test.sh BUILD SOURCE
set -eu
build=$1 source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root/dest cmake --install "$build" --prefix /usr/local >/dev/null
prefix=$root/dest/usr/local
for file in bin/quire bin/quire-bind share/man/man1/quire.1 share/man/man1/quire-bind.1 share/man/man5/quire-manuscript.5 \
            share/doc/quire/guide.txt share/doc/quire/LICENSE \
            share/bash-completion/completions/quire share/bash-completion/completions/quire-bind \
            share/zsh/site-functions/_quire share/zsh/site-functions/_quire-bind \
            share/fish/vendor_completions.d/quire.fish share/fish/vendor_completions.d/quire-bind.fish; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/quire" ] && [ -x "$prefix/bin/quire-bind" ] || fail "the programs are not executable"

mkdir "$root/elsewhere"
cd "$root/elsewhere"
printf '@title Notes\nthe first line of the notes\n' > notes.txt
"$prefix/bin/quire-bind" notes.txt -o notes || fail "the installed quire-bind does not find the reader beside it"
[ "$(./notes --version)" = "$("$prefix/bin/quire" --version)" ] || fail "notes is not a copy of the reader"
"$prefix/bin/quire-bind" --dump notes | grep -qx 'the first line of the notes' || fail "notes does not carry the text"

mkdir -p "$prefix/libexec/quire"
mv "$prefix/bin/quire" "$prefix/libexec/quire/quire"
"$prefix/bin/quire-bind" notes.txt -o notes2 || fail "the reader in libexec/quire is not found"
"$prefix/bin/quire-bind" --dump notes2 | grep -qx 'the first line of the notes' || fail "notes2 does not carry the text"
mv "$prefix/libexec/quire/quire" "$prefix/bin/quire"

"$prefix/bin/quire-bind" "$prefix/share/doc/quire/guide.txt" --stats >/dev/null || fail "the installed guide does not bind"

# Each machine's reader is that machine's program, and quire-bind finds both.
file -b "$prefix/bin/quire" | grep -q "x86-64" || fail "bin/quire: $(file -b "$prefix/bin/quire")"
arm=$prefix/libexec/quire/aarch64/quire
if command -v aarch64-linux-gnu-g++ >/dev/null; then
  [ -x "$arm" ] || fail "libexec/quire/aarch64/quire is not installed"
  file -b "$arm" | grep -q "ARM aarch64" || fail "libexec/quire/aarch64/quire: $(file -b "$arm")"
  "$prefix/bin/quire-bind" --targets | grep -qx "aarch64  $arm" ||
    fail "--targets does not list the installed arm64 reader: $("$prefix/bin/quire-bind" --targets)"
  "$prefix/bin/quire-bind" notes.txt -o notes-arm --target aarch64 -q || fail "no reader bound for aarch64"
  file -b notes-arm | grep -q "ARM aarch64" || fail "notes-arm: $(file -b notes-arm)"
  "$prefix/bin/quire-bind" --dump notes-arm | grep -qx 'the first line of the notes' || fail "notes-arm does not carry the text"
else
  echo "aarch64-linux-gnu-g++ is not installed: no arm64 reader to check"
fi

sh "$source/scripts/uninstall.sh" "$build" /usr/local "$root/dest" >/dev/null
left=$(find "$root/dest" ! -type d)
[ -z "$left" ] || fail "left after the uninstall: $left"
[ ! -e "$prefix/share/doc/quire" ] || fail "share/doc/quire is left"
echo "install, bind from elsewhere, uninstall: ok"
