#!/bin/sh
# Installs the Debian packages the build and the tests need (scripts/packages.txt),
# when one is missing. A name with an architecture (zlib1g-dev:arm64) is that
# machine's package, for the readers built for it: its architecture is added
# to dpkg's first (multiarch), once.
set -e
list="$(dirname "$0")/packages.txt"
missing=""
for p in $(grep -v '^#' "$list"); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
known=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | tr '\n' ' ')"
for arch in $(printf '%s\n' $missing | sed -n 's/^[^:]*://p' | sort -u); do
  case "$known" in
    *" $arch "*) ;;
    *) echo "adding the architecture $arch"; $sudo dpkg --add-architecture "$arch" ;;
  esac
done
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
