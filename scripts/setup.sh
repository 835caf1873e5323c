#!/bin/sh
# Installs the Debian packages the build and the tests need (scripts/packages.txt),
# when one is missing.
set -e
list="$(dirname "$0")/packages.txt"
missing=""
for p in $(grep -v '^#' "$list"); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
