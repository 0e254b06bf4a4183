#!/usr/bin/env bash
# Checks what the README's table of files says of the program's code: it lists every source file of
# the program and its library, from the top down, and each includes only files in its own row or
# below it. Prints each file that breaks this and ends non-zero.
#
#   tests/layout_check.sh [PROJECT_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The table's rows, one line each: the row's number, then each path or pattern the row names.
rows=$(awk '/^Read from the top down/ { on = 1; next }
            on && /^\| `/ { n++; cell = substr($0, 3); sub(/ \|.*/, "", cell);
                            gsub(/[`,]/, " ", cell); print n, cell }
            on && n && !/^\|/ { exit }' README.md)
[ -n "$rows" ] || { echo "README.md: no table of files after \"Read from the top down\"" >&2; exit 1; }

# The row that lists `file`, or nothing: the first row one of whose names is the file itself, a
# pattern it matches (loader.*) or a folder it is in.
row_of() {
  local file=$1 number name
  while read -r number names; do
    for name in $names; do
      # shellcheck disable=SC2053  # the name is a pattern
      if [[ $file == $name ]] || { [[ $name == */ ]] && [[ $file == "$name"* ]]; }; then
        echo "$number"
        return
      fi
    done
  done <<< "$rows"
}

status=0
sources=$({ find . -maxdepth 1 -type f; find program internal -type f; } | sed 's|^\./||' |
          grep -E '\.(cpp|h)$' | sort)
for file in $sources; do
  row=$(row_of "$file")
  if [ -z "$row" ]; then
    echo "$file: not in the README's table of files" >&2
    status=1
    continue
  fi
  dir=$(dirname "$file")
  while read -r included; do
    [ -n "$included" ] || continue
    # As the compiler finds it: beside the file, or from the project's root.
    path=$(realpath -m --relative-to=. "$dir/$included")
    [ -e "$path" ] || path=$included
    below=$(row_of "$path")
    if [ -z "$below" ] || ((below < row)); then
      echo "$file (row $row) includes $path (row ${below:-none}), which is not in its row or below it" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$file")
done
exit "$status"
