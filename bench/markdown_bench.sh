#!/bin/sh
# The Markdown bounds' figures: the parser alone (markdown_parse) and the
# whole bind (quire-bind, time and peak memory) on the largest real
# Markdown texts found on this machine and on the worst kinds at 1 MiB
# (each just within the marks' bound or past it), the kinds that the
# bounds test refuses or takes.
#   markdown_bench.sh BUILD   (a build with QUIRE_BENCH=ON: make bench)
set -eu
build=${1:-build-bench}
bind=$build/quire-bind
parse=$build/bench/markdown_parse
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def lines(unit, total):
    line = unit * (16383 // len(unit)) + "\n"
    return line * (total // len(line))
def table(cells, total):
    row = "|" + "a|" * cells + "\n"
    t = row + "|" + "-|" * cells + "\n"
    return t + row * ((total - len(t)) // len(row))
mib = 1 << 20
texts = {
    "emphasis": lines("*a", mib), "open-links": lines("[a](", mib), "brackets": lines("[", mib // 2) + lines("]", mib // 2),
    "table-1000": table(1000, 990000), "table-2": "|a|b|\n|-|-|\n" + "|a|b|\n" * 131000,
    "words-4MiB": lines("word ", 4 * mib - 100),
    "table-1000+words": table(1000, 990000) + "\n" + lines("word ", 3 * mib),
}
for name, text in texts.items():
    open("%s/%s.md" % (work, name), "w").write(text)
PY
real=$(find /usr/share/doc /root -name '*.md' -size +200k 2>/dev/null | xargs -r ls -S | head -4 || true)
printf '%-28s %s\n' text 'parser | quire-bind: seconds, peak KB'
for f in $real "$work"/*.md; do
  printf '%-28s ' "$(basename "$f")"
  "$parse" "$f" | tr -d '\n'
  /usr/bin/time -f ' | %e s, %M KB' "$bind" "$f" --image "$work/out.img" -q 2>&1 >/dev/null | tail -1
done
