#!/bin/sh
# quire-bind beside gzip -9 on the same texts, taking turns: the median
# wall time and peak memory of each over RUNS runs, and their ratios. The
# texts: the largest that the classic kind holds (the bench's licences and
# changelog one after another, cut at the most lines that fit), the four
# licences the classic kind's targets name, and 64 MiB of prose in several
# scripts, which binds as the Unicode kind. A second quire-bind (an older
# build, say) takes its turn beside them; TEXTS names fewer texts.
#   bind_memory.sh [QUIRE-BIND] [RUNS] [OTHER-QUIRE-BIND]
#   (default: build-bench/quire-bind, 5, none; TEXTS="classic GPL-3 LGPL-3 Apache-2.0 GPL-2 unicode")
set -eu
bind=${1:-build-bench/quire-bind}
runs=${2:-5}
other=${3:-}
texts=${TEXTS:-classic GPL-3 LGPL-3 Apache-2.0 GPL-2 unicode}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for licence in GPL-3 GPL-2 LGPL-2.1 Apache-2.0 MPL-2.0 Artistic; do
  cat "/usr/share/common-licenses/$licence"
done >"$work/all.txt"
gzip -dc /usr/share/doc/gzip/changelog.Debian.gz >>"$work/all.txt"
# The most lines that still bind as the classic kind.
low=1 high=$(wc -l <"$work/all.txt")
while [ $((low + 1)) -lt "$high" ]; do
  middle=$(((low + high) / 2))
  head -n "$middle" "$work/all.txt" >"$work/try.txt"
  if "$bind" "$work/try.txt" --kind classic -q --image "$work/try.img" 2>/dev/null; then
    low=$middle
  else
    high=$middle
  fi
done
head -n "$low" "$work/all.txt" >"$work/classic.txt"

case " $texts " in
*" unicode "*)
  python3 - "$work/unicode.txt" <<'PY'
import random, sys
words = ("the reader shows a manuscript page of text with sections and lines quire "
         "Ελληνικά κείμενο Русский текст 日本語のテキスト 中文文本 emoji 😀 ~/.pyenv").split()
r = random.Random(3)
with open(sys.argv[1], "w") as f:
    size = 0
    while size < 64 << 20:
        line = " ".join(r.choice(words) for _ in range(r.randint(6, 18))) + "\n"
        f.write(line)
        size += len(line.encode())
PY
  ;;
esac
for licence in GPL-3 LGPL-3 Apache-2.0 GPL-2; do
  cp "/usr/share/common-licenses/$licence" "$work/$licence.txt"
done

# Each program in turn, a new process each run: wall time by the clock,
# peak memory as /usr/bin/time reports it (a small parent, whose own size
# a child's peak cannot inherit across exec).
python3 - "$bind" "$work" "$runs" "$other" $texts <<'PY'
import os, statistics, subprocess, sys, time
bind, work, runs, other, texts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]

def run(argv):
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f"{work}/peak"] + argv,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    return seconds, int(open(f"{work}/peak").read().split()[-1])

print(f"load average {os.getloadavg()[0]:.1f}; medians of {runs} runs taken in turn")
for text in texts:
    src = f"{work}/{text}.txt"
    programs = {"quire-bind": [bind, src, "-q", "--image", f"{work}/out.img"]}
    if other:
        programs["other quire-bind"] = [other, src, "-q", "--image", f"{work}/other.img"]
    programs["gzip -9"] = ["sh", "-c", f"exec gzip -9 -c {src} >/dev/null"]
    figures = {name: [] for name in programs}
    for _ in range(runs):
        for name, argv in programs.items():
            figures[name].append(run(argv))
    med = {name: (statistics.median(t for t, _ in f), statistics.median(m for _, m in f))
           for name, f in figures.items()}
    gt = med["gzip -9"][0]
    lines = sum(1 for _ in open(src, "rb"))
    shown = "; ".join(f"{name} {t * 1000:.1f} ms, {m:,} KB" + ("" if name == "gzip -9" else f", {t / gt:.2f} x gzip -9's")
                      for name, (t, m) in med.items())
    print(f"{text}: {lines:,} lines, {os.path.getsize(src):,} bytes; {shown}")
PY
