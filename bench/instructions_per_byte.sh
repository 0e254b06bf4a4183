#!/usr/bin/env bash
# Counts the instructions a whole run of koridok spends per byte of a result file: the run on the
# file less the run on a 1 x 1 file, over the file's size. Counts, not times, so that a processor
# that this machine only emulates can be measured, and the figure is the same from run to run.
#
#   bench/instructions_per_byte.sh [--check BASELINE NAME] PROGRAM [EMULATOR ...]
#
# With --check, each count is compared with the line "NAME FILE COUNT" of BASELINE, and the run
# fails if one is more than 1% over it, or has no line there.
#
# With an emulator, such as `qemu-aarch64-static -L /usr/aarch64-linux-gnu` for the arm64 build,
# qemu translates one instruction at a time and logs each one it runs; without, valgrind's
# callgrind counts a native run (it hides AVX-512, so on x86-64 the AVX2 kernel runs). The files:
# 50 racers x 1,300 laps of two- and three-digit lap times, and of four-, five-, six-, eight-, nine-
# and ten-digit ones, as timing systems that count hundredths, milliseconds or microseconds write
# them; of two- and three-digit ones with every 16th lap the sentinel 999999999, as timing
# systems write a lap not timed; of two- and three-digit ones with every 40th lap 1234, which the
# loop of short numbers takes with them; and of two- and three-digit ones with the last 16 laps of
# every 40 1234, where chunks of short numbers and of longer ones take turns.
set -euo pipefail

baseline='' name=''
if [ "${1:-}" = --check ] && (($# >= 4)); then
  baseline=$(readlink -f "$2") name=$3
  shift 3
fi
if (($# < 1)); then
  echo "usage: $0 [--check BASELINE NAME] PROGRAM [EMULATOR ...]" >&2
  exit 2
fi
program=$(readlink -f "$1")
shift
emulator=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# A table of `racers` x `laps` lap times from `low` to `high`, every `every`th one `value` where
# that is given, the same at every call.
table() {
  awk -v racers="$1" -v laps="$2" -v low="$3" -v high="$4" -v every="${5:-0}" -v value="${6:-0}" \
    -v run="${7:-1}" '
    BEGIN {
      srand(1)
      print racers, laps
      for (i = 0; i < racers; i++)
        for (j = 0; j < laps; j++)
          printf "%d%s", (every && j % every >= every - run) ? value : low + int(rand() * (high - low + 1)),
            (j + 1 < laps ? " " : "\n")
    }'
}
table 1 1 80 80 > one.txt
table 50 1300 50 150 > digits2-3.txt
table 50 1300 1000 9999 > digits4.txt
table 50 1300 60000 99999 > digits5.txt
table 50 1300 100000 999999 > digits6.txt
table 50 1300 10000000 99999999 > digits8.txt
table 50 1300 100000000 999999999 > digits9.txt
table 50 1300 1000000000 2147483647 > digits10.txt
table 50 1300 50 150 16 999999999 > sentinels.txt
table 50 1300 50 150 40 1234 > mixed.txt
table 50 1300 50 150 40 1234 16 > turns.txt

# The instructions of a run of the program with `name` typed.
instructions() {
  echo "$1" > typed
  if ((${#emulator[@]})); then
    # The log, a line for each instruction, goes through a pipe rather than to the disk.
    mkfifo log
    grep -c '^Trace' log > count &
    "${emulator[@]}" -singlestep -d exec,nochain -D log "$program" < typed > /dev/null
    wait $!
    cat count
    rm -f log count
  else
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$program" < typed > /dev/null \
      2> /dev/null
    sed -n 's/^summary: \([0-9]*\).*/\1/p' callgrind.out
    rm -f callgrind.out
  fi
}

base=$(instructions one.txt)
status=0
printf '%-14s %10s %14s %10s%s\n' file bytes instructions "per byte" "${name:+   baseline}"
for file in digits2-3.txt digits4.txt digits5.txt digits6.txt digits8.txt digits9.txt digits10.txt \
            sentinels.txt mixed.txt turns.txt; do
  bytes=$(stat -c %s "$file")
  count=$(($(instructions "$file") - base))
  line=$(printf '%-14s %10d %14d %10s' "$file" "$bytes" "$count" \
    "$(awk -v c="$count" -v b="$bytes" 'BEGIN { printf "%.2f", c / b }')")
  if [ -n "$name" ]; then
    expected=$(awk -v name="$name" -v file="$file" '$1 == name && $2 == file { print $3 }' "$baseline")
    if [ -z "$expected" ]; then
      line+="   none: no line \"$name $file\" in $baseline"
      status=1
    elif ((count * 100 > expected * 101)); then
      line+="   $expected: more than 1% over it"
      status=1
    else
      line+="   $expected"
    fi
  fi
  echo "$line"
done
exit "$status"
