#!/usr/bin/env bash
# Turns the lines bench/action_bench printed into the README's table (between
# its action-bench markers, replaced on each run) and a log-log plot of wall
# time against N per action (docs/action_bench.png, by gnuplot).
#
#   bench/report.sh LINES_FILE [README [PNG]]
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 LINES_FILE [README [PNG]]" >&2; exit 2; }
lines=$1
readme=${2:-$top/README.md}
png=${3:-$top/docs/action_bench.png}
begin='<!-- action-bench:begin -->'
end='<!-- action-bench:end -->'

grep -q '^action=' "$lines" || { echo "report.sh: no action lines in $lines" >&2; exit 1; }
if ! grep -qxF "$begin" "$readme" || ! grep -qxF "$end" "$readme"; then
  echo "report.sh: $readme lacks the markers $begin / $end" >&2
  exit 1
fi
command -v gnuplot >/dev/null || { echo "report.sh: gnuplot is not installed (tools/setup.sh bench installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# key=value fields into tab-separated columns:
# action N runs wall program script floor rss hwm growth kept cmds
awk '/^action=/ {
  for (i = 1; i <= NF; ++i) { k = substr($i, 1, index($i, "=") - 1); v[k] = substr($i, index($i, "=") + 1) }
  print v["action"], v["N"], v["runs"], v["wall_ms"], v["program_ms"], v["script_ms"], v["floor_ms"],
        v["rss_mb"], v["hwm_mb"], v["growth_mb"], v["kept_mb"], v["cmds"]
}' OFS='\t' "$lines" >"$work/rows"

{
  echo "$begin"
  echo
  sed -n 's/^# tree \(.*\)/Measured on tree \1./p' "$lines" | head -n 1
  echo "Wall time in ms (median), by number of users N; the last column is the"
  echo "growth from 10,000 to 100,000 (linear growth is 10)."
  echo
  awk -F'\t' '
    { if (!($1 in seen)) { seen[$1] = 1; order[++count] = $1 }
      if (!($2 in sizes)) { sizes[$2] = 1; ns[++nn] = $2 }
      wall[$1, $2] = $4 }
    END {
      # sizes in increasing order
      for (i = 1; i <= nn; ++i) for (j = i + 1; j <= nn; ++j) if (ns[j] + 0 < ns[i] + 0) { t = ns[i]; ns[i] = ns[j]; ns[j] = t }
      head = "| action |"; rule = "|---|"
      for (i = 1; i <= nn; ++i) { head = head " N = " ns[i] " |"; rule = rule "---:|" }
      print head " 100k / 10k |"; print rule "---:|"
      for (a = 1; a <= count; ++a) {
        row = "| " order[a] " |"
        for (i = 1; i <= nn; ++i) row = row " " (((order[a], ns[i]) in wall) ? wall[order[a], ns[i]] : "") " |"
        r = ""
        if (((order[a], 10000) in wall) && ((order[a], 100000) in wall) && wall[order[a], 10000] > 0)
          r = sprintf("%.1f", wall[order[a], 100000] / wall[order[a], 10000])
        print row " " r " |"
      }
    }' "$work/rows"
  echo
  echo "Every figure: the program's own share and the account script's (ms), the"
  echo "shadow-utils commands the script ran (the floor, ms, and which), the resident"
  echo "size after the action, its peak during it, the peak's growth over the size"
  echo "before and what stayed (MB)."
  echo
  echo "| action | N | runs | wall | program | script | floor | RSS | peak | growth | kept | commands (tool:count:ms) |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"
  sort -t$'\t' -k2,2n -s "$work/rows" |
    awk -F'\t' '{ printf "| %s |", $1; for (i = 2; i <= 11; ++i) printf " %s |", $i; gsub(/,/, ", ", $12); printf " %s |\n", $12 }'
  echo
  echo "![Wall time against N per action, log-log](docs/$(basename "$png"))"
  echo
  echo "$end"
} >"$work/table"

awk -v begin="$begin" -v end="$end" -v table="$work/table" '
  $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
  $0 == end { skip = 0; next }
  !skip' "$readme" >"$work/readme"
cat "$work/readme" >"$readme"

# One data block per action for the plot.
awk -F'\t' '{ if (!($1 in seen)) { seen[$1] = 1; order[++count] = $1 } data[$1] = data[$1] $2 " " $4 "\n" }
  END { for (a = 1; a <= count; ++a) printf "\"%s\"\n%s\n\n", order[a], data[order[a]] }' "$work/rows" >"$work/plot.dat"
blocks=$(awk -F'\t' '!seen[$1]++' "$work/rows" | wc -l)
mkdir -p "$(dirname "$png")"
gnuplot <<GNUPLOT
set terminal pngcairo size 1400,900 font ",10" noenhanced
set output "$png"
set title "user_applet: wall time of each action against the number of users"
set logscale xy
set xlabel "users N"
set ylabel "wall time, ms (median)"
set grid xtics ytics mxtics mytics
set key outside right top
set autoscale xfix
plot for [i=0:$((blocks - 1))] "$work/plot.dat" index i using 1:2 with linespoints lw 1.5 title columnheader(1)
GNUPLOT
echo "report.sh: wrote the table in $readme and the plot $png"
