#!/bin/bash
# Runs bench_index builds in turn, round after round, and prints each phase's median rate per
# build: on a machine shared with other work, alternating keeps the load alike for all of them.
#   bench/alternate.sh ROUNDS RECORDS SEEKS PHASES BINARY...
#   bench/alternate.sh 5 1000000 200000 numseek,charseek build/bench/bench_index build/bench/bench_index_without_read_lock
set -euo pipefail
if [ $# -lt 5 ]; then
  echo "usage: $0 ROUNDS RECORDS SEEKS PHASES BINARY..." >&2
  exit 2
fi
rounds=$1 records=$2 seeks=$3 phases=$4
shift 4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((round = 1; round <= rounds; round++)); do
  for ((b = 1; b <= $#; b++)); do
    "${!b}" "$records" "$seeks" "$phases" "$out/files" >>"$out/$b.txt"
  done
done
for ((b = 1; b <= $#; b++)); do
  echo "${!b} (medians of $rounds runs):"
  # "<label> <rate> per second (... s; processor <cpu> s)": the median rate and processor time.
  awk '/ per second \(/ {
      match($0, /[0-9]+ (records )?per second/); label = substr($0, 1, RSTART - 1); sub(/ +$/, "", label)
      split(substr($0, RSTART), w, " "); n[label]++; rate[label, n[label]] = w[1]
      c = $0; sub(/.*processor /, "", c); sub(/ s\).*/, "", c); cpu[label, n[label]] = c
      if (!(label in seen)) { seen[label] = 1; order[++labels] = label }
    }
    function median(a, label, count,   i, j, t, v) {
      for (i = 1; i <= count; i++) v[i] = a[label, i]
      for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
      return count % 2 ? v[(count + 1) / 2] : (v[count / 2] + v[count / 2 + 1]) / 2
    }
    END { for (i = 1; i <= labels; i++) printf "  %-30s %10.0f per second   processor %.2f s\n", order[i], median(rate, order[i], n[order[i]]), median(cpu, order[i], n[order[i]]) }' "$out/$b.txt"
done
