#!/bin/sh
# The release reader links none of the machinery it has no use for: no C++
# streams or locales (the file system library brought them, and iconv
# through them), no name demangler (the runtime's default terminate
# handler), no compressor, no decoder of zstd's pre-1.0 frame formats (no
# image holds one), and no Unicode library's full property data (its
# widths come from our own tables). Reads the link map the release link
# writes beside the reader: the archive members that came in.
# usage: reader_parts_test.sh READER.map
set -u
map=$1
if [ ! -f "$map" ]; then
  echo "no link map $map"
  exit 1
fi
members=$(sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
  sed -n 's|^/[^ ]*/\([^/ ]*([^)]*)\).*|\1|p' | sort -u)
passed=0
failed=0
check() {  # what, pattern of members that must not be there
  found=$(printf '%s\n' "$members" | grep -E "$2" | tr '\n' ' ')
  if [ -z "$found" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1: $found"
  fi
}
check "C++ streams and locales" '^libstdc\+\+\.a\((.*ios.*|.*stream.*|.*locale.*|.*codecvt.*|.*facets.*|fs_.*|.*numpunct.*|.*moneypunct.*)\.o\)'
check "the name demangler" '^libstdc\+\+\.a\(cp-demangle\.o\)'
check "a compressor" '^libzstd\.a\((zstd_compress.*|zstd_lazy|zstd_opt|zstd_ldm|zstdmt.*|huf_compress|fse_compress)\.o\)|^libz\.a\((deflate|trees)\.o\)'
check "zstd's pre-1.0 decoders" '^libzstd\.a\(zstd_v0[0-9]\.o\)'
check "the Unicode library's property data" '^libutf8proc\.a'
# The list is not empty: the map is one the test can read.
check "a map that names members" '^$'
if [ -z "$(printf '%s\n' "$members" | grep -E '^libc\.a')" ]; then
  failed=$((failed + 1))
  echo "FAIL: the map names no member of libc.a: not a static link map?"
fi
# Where musl is installed, this machine's reader links its C library
# (cmake/musl.cmake), not the static glibc at eleven times its size.
if [ "$(uname -m)" = x86_64 ] && [ -f /usr/lib/x86_64-linux-musl/musl-gcc.specs ]; then
  if grep -q '^/usr/lib/x86_64-linux-musl/libc\.a(' "$map"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: musl is installed, but the reader links another C library"
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
