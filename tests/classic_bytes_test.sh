#!/bin/sh
# The classic manuscripts quire-bind writes stay byte for byte what they
# were: binds each source of tests/classic with its options and compares
# the image's SHA-256 with the one recorded in SHA256SUMS.
# usage: classic_bytes_test.sh QUIRE-BIND DIR
set -u
bind=$1
dir=$2
# A source without @info lines gets the binder's own, which name the day:
# the one SOURCE_DATE_EPOCH gives, so that the bytes do not change with it.
export SOURCE_DATE_EPOCH=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
while read -r sum file options; do
  case $sum in '#'*|'') continue ;; esac
  # shellcheck disable=SC2086 # the options are words
  if (cd "$dir" && "$bind" "$file" $options -q --image "$work/image" 2>"$work/err"); then
    got=$(sha256sum <"$work/image" | cut -d' ' -f1)
  else
    got="bind failed: $(cat "$work/err")"
  fi
  if [ "$got" = "$sum" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $file $options: $got, recorded $sum"
  fi
done <"$dir/SHA256SUMS"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
