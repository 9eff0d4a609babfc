#!/usr/bin/env bash
# Peak memory of `make tour`: plays scripts/run-tour.sh on a scratch copy of
# the build's demo installation, with each tester run watched through
# /proc/<pid>/smaps_rollup every 50 ms. Prints, per run and for the whole
# tour, the peak resident size and how it splits at that peak: memory of
# the process alone (heap, stacks, written pages: Private_Dirty and
# Private_Clean) against pages of shared libraries and files (Shared_Clean,
# Shared_Dirty), with the kernel's own maximum (ru_maxrss through
# /usr/bin/time) beside it. The last line reads
#   tour peak: rss=<kB> private=<kB> shared=<kB> anon=<kB> maxrss=<kB>
# A run whose walk failed is reported with its exit status and does not end
# the tour.
# TOUR_MEMORY_HEAP=<walk script name> (tour.txt, tour-roadtest.txt, ...)
# plays that walk under heaptrack instead of measuring it, and prints the
# biggest live allocations at its heap peak, each under the deepest function
# of the tester's own sources that made it ("picture" when it is the pixels
# of an image or pixmap).
# Usage: [TOUR_MEMORY_KEEP=1] [TOUR_MEMORY_HEAP=tour.txt] bench/tour_memory.sh [build folder]
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
for need in "$build/testerui-tour" "$build/sim/modulesim" "$build/demo/demopack" "$build/demo-install/main.ini"; do
  [ -e "$need" ] || { echo "tour_memory: $need is missing (make demo)" >&2; exit 2; }
done

scratch=$(mktemp -d)
# TOUR_MEMORY_KEEP=1 keeps the scratch folder (each run's smaps at its peak)
# and names it at the end.
if [ -n "${TOUR_MEMORY_KEEP:-}" ]; then
  trap 'echo "tour_memory: kept $scratch" >&2' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir -p "$scratch/sim" "$scratch/demo"
ln -s "$build/sim/modulesim" "$scratch/sim/modulesim"
# The road-test replay walk packs a copy of the descriptions with it.
ln -s "$build/demo/demopack" "$scratch/demo/demopack"
cp -a "$build/demo-install" "$scratch/demo-install"
real="$build/testerui-tour"
report="$scratch/report"
: >"$report"

# The tour's tester, watched.
heapwalk="${TOUR_MEMORY_HEAP:-}"
if [ -n "$heapwalk" ] && ! command -v heaptrack >/dev/null; then
  echo "tour_memory: heaptrack is not installed; every walk is measured" >&2
  heapwalk=""
fi
cat >"$scratch/testerui-tour" <<EOF
#!/usr/bin/env bash
name=\$(basename "\$1")
if [ "\$name" = "$heapwalk" ]; then
  heaptrack -o "$scratch/heap" "$real" "\$@" >"$scratch/heaptrack.log" 2>&1; status=\$?
  echo "run \$name: status=\$status under heaptrack, not measured" >>"$report"
  exit 0
fi
/usr/bin/time -f '%M' -o "$scratch/maxrss.\$\$" "$real" "\$@" &
child=\$!
peak=0 best=""
while kill -0 "\$child" 2>/dev/null; do
  for p in \$(pgrep -P "\$child" 2>/dev/null) ; do
    line=\$(awk '/^Rss:/{r=\$2} /^Shared_Clean:/{sc=\$2} /^Shared_Dirty:/{sd=\$2} /^Private_Clean:/{pc=\$2} /^Private_Dirty:/{pd=\$2} /^Anonymous:/{an=\$2} END{if (r) print r, pc+pd, sc+sd, an}' "/proc/\$p/smaps_rollup" 2>/dev/null || true)
    set -- \$line
    if [ \$# -eq 4 ] && [ "\$1" -gt "\$peak" ]; then
      peak=\$1; best="\$line"
      cat "/proc/\$p/smaps" >"$scratch/smaps.\$name" 2>/dev/null || true
    fi
  done
  sleep 0.05
done
wait "\$child"; status=\$?
set -- \$best
echo "run \$name: status=\$status rss=\${1:-0} private=\${2:-0} shared=\${3:-0} anon=\${4:-0} maxrss=\$(cat "$scratch/maxrss.\$\$" 2>/dev/null | tail -1)" >>"$report"
# A walk that fails (a wait too short on a busy machine) does not end
# the tour: the later runs are measured too, and the report names it.
exit 0
EOF
chmod +x "$scratch/testerui-tour"

# The tour keeps its programs' output in <build>/tour.log, here the scratch
# folder's; what it prints itself goes beside it.
"$src/scripts/run-tour.sh" "$scratch" >"$scratch/tour-output.log" 2>&1 || {
  cat "$scratch/tour-output.log" >&2
  exit 1
}
cat "$report"
# Where the largest run's pages were at its peak: the biggest mappings.
largest=$(awk '{ split($4, kv, "="); if (kv[2] + 0 > best) { best = kv[2] + 0; name = $2 } } END { sub(":", "", name); print name }' "$report")
if [ -f "$scratch/smaps.$largest" ]; then
  awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anonymous]") }
       /^Rss:/ { rss[name] += $2 }
       END { for (n in rss) if (rss[n] >= 256) printf "  mapping %6d kB %s\n", rss[n], n }' "$scratch/smaps.$largest" | sort -k2 -n -r | head -15
fi
awk '{ delete v; for (i = 3; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
       if (v["rss"] > rss) { rss = v["rss"]; pr = v["private"]; sh = v["shared"]; an = v["anon"] }
       if (v["maxrss"] > mx) mx = v["maxrss"] }
     END { printf "tour peak: rss=%d private=%d shared=%d anon=%d maxrss=%d\n", rss, pr, sh, an, mx }' "$report"
heapfile=$(ls "$scratch"/heap.* 2>/dev/null | head -1 || true)
if [ -n "$heapfile" ]; then
  # Peak cost per call stack, folded under the deepest frame of our own
  # sources (frames that name a .cpp file); Qt's and the C library's frames
  # name none or a .c file.
  heaptrack_print -f "$heapfile" --print-flamegraph "$scratch/heap.folded" --flamegraph-cost-type peak \
    | grep -E '^peak heap memory' | sed 's/^/heap walk '"$heapwalk"': /'
  awk '{ cost = $NF; sub(/ [0-9]+$/, ""); n = split($0, frame, ";"); who = "(none of ours)"; picture = ""
         for (i = 1; i <= n; ++i) if (frame[i] ~ /^QImageData::create/) picture = " picture"
         for (i = n; i >= 1; --i) if (frame[i] ~ /\.cpp\)$/) { who = frame[i]; break }
         if (match(who, / \([A-Za-z0-9_.]+\.cpp\)$/)) {
           file = substr(who, RSTART); who = substr(who, 1, RSTART - 1)
           sub(/^\(anonymous namespace\)::/, "", who); sub(/\(.*/, "", who); who = who file
         }
         total[who picture] += cost }
       END { for (w in total) if (total[w] >= 65536) printf "  heap %6d kB %s\n", total[w] / 1024, w }' \
    "$scratch/heap.folded" | sort -k2 -n -r | head -20
fi
