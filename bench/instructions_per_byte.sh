#!/usr/bin/env bash
# Counts the instructions a whole run of koridok spends per byte of a result file: the run on the
# file less the run on a 1 x 1 file, over the file's size. Counts, not times, so that a processor
# that this machine only emulates can be measured, and the figure is the same from run to run.
#
#   bench/instructions_per_byte.sh PROGRAM [EMULATOR ...]
#
# With an emulator, such as `qemu-aarch64-static -L /usr/aarch64-linux-gnu` for the arm64 build,
# qemu translates one instruction at a time and logs each one it runs; without, valgrind's
# callgrind counts a native run (it hides AVX-512, so on x86-64 the AVX2 kernel runs). The files:
# 50 racers x 1,300 laps of two- and three-digit lap times, and of four-, five-, six- and
# eight-digit ones, as timing systems that count hundredths or milliseconds write them.
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 PROGRAM [EMULATOR ...]" >&2
  exit 2
fi
program=$(readlink -f "$1")
shift
emulator=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# A table of `racers` x `laps` lap times from `low` to `high`, the same at every call.
table() {
  awk -v racers="$1" -v laps="$2" -v low="$3" -v high="$4" 'BEGIN {
    srand(1)
    print racers, laps
    for (i = 0; i < racers; i++)
      for (j = 0; j < laps; j++)
        printf "%d%s", low + int(rand() * (high - low + 1)), (j + 1 < laps ? " " : "\n")
  }'
}
table 1 1 80 80 > one.txt
table 50 1300 50 150 > digits2-3.txt
table 50 1300 1000 9999 > digits4.txt
table 50 1300 60000 99999 > digits5.txt
table 50 1300 100000 999999 > digits6.txt
table 50 1300 10000000 99999999 > digits8.txt

# The instructions of a run of the program with `name` typed.
instructions() {
  echo "$1" > typed
  if ((${#emulator[@]})); then
    "${emulator[@]}" -singlestep -d exec,nochain -D log "$program" < typed > /dev/null
    grep -c '^Trace' log
    rm -f log
  else
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$program" < typed > /dev/null \
      2> /dev/null
    sed -n 's/^summary: \([0-9]*\).*/\1/p' callgrind.out
    rm -f callgrind.out
  fi
}

base=$(instructions one.txt)
printf '%-14s %10s %14s %10s\n' file bytes instructions "per byte"
for file in digits2-3.txt digits4.txt digits5.txt digits6.txt digits8.txt; do
  bytes=$(stat -c %s "$file")
  count=$(($(instructions "$file") - base))
  printf '%-14s %10d %14d %10s\n' "$file" "$bytes" "$count" \
    "$(awk -v c="$count" -v b="$bytes" 'BEGIN { printf "%.2f", c / b }')"
done
