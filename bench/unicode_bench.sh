#!/bin/sh
# The Unicode kind at its sizes: binding and opening a text of 1,000,000
# lines and one of 64 MiB, against a small one, with the time and peak
# memory of each and the text block against gzip -9 of the same text; then
# each bound as a reader, its first screen in a pseudo-terminal beside
# less's on the same text (unicode_screen.py, medians of RUNS runs).
#   unicode_bench.sh BUILD [RUNS]   (a build with QUIRE_BENCH=ON: make bench)
set -eu
build=${1:-build-bench}
runs=${2:-5}
here=$(dirname "$0")
bind=$build/quire-bind
open=$build/bench/unicode_open
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prose of several scripts, deterministic: n lines of about w bytes.
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
words = ("the reader shows a manuscript page of text with sections and lines quire "
         "Ελληνικά κείμενο Русский текст 日本語のテキスト 中文文本 emoji 😀 ~/.pyenv").split()
def text(path, lines, seed):
    r = random.Random(seed)
    with open(path, "w") as f:
        for i in range(lines):
            if i % 5000 == 0:
                f.write("@section Part %d\n" % (i // 5000 + 1) if i // 5000 < 56 else "")
            f.write(" ".join(r.choice(words) for _ in range(r.randint(0, 12))) + "\n")
text(work + "/small.txt", 200, 1)
text(work + "/million.txt", 1000000, 2)
# 64 MiB: lines of about 110 bytes.
with open(work + "/big.txt", "w") as f:
    r = random.Random(3)
    size = 0
    while size < 64 << 20:
        line = " ".join(r.choice(words) for _ in range(r.randint(6, 18))) + "\n"
        f.write(line)
        size += len(line.encode())
PY

for name in small million big; do
  src=$work/$name.txt
  /usr/bin/time -f "%e %M" -o "$work/time" "$bind" "$src" --kind unicode -q --image "$work/$name.img"
  read -r seconds peak <"$work/time"
  plain=$(wc -c <"$src")
  gz=$(gzip -9 -c "$src" | wc -c)
  img=$(wc -c <"$work/$name.img")
  echo "$name: $(wc -l <"$src") source lines, $plain bytes; bound in ${seconds} s, peak ${peak} KB;" \
       "image $img bytes ($(python3 -c "print(f'{$img / $gz:.3f}')") x gzip -9's $gz)"
  "$open" "$work/$name.img"
  "$bind" "$src" --kind unicode -q -o "$work/$name.reader"
  python3 "$here/unicode_screen.py" "$work/$name.reader" "$src" --runs "$runs"
done
