#!/usr/bin/env bash
# The cost check: counts the instructions per byte that a whole run spends on each kind of file,
# as bench/instructions_per_byte.sh does, and fails where a count is more than 1% over the
# baseline kept in bench/instructions_per_byte.baseline. KERNEL is avx2, for PROGRAM, an x86-64
# build run under valgrind's callgrind (which hides AVX-512), or neon, for which the source is
# cross-built for arm64 in BUILD_DIR and run under qemu. A tool missing skips the check, with
# exit status 77 and the package that brings it.
#
#   bench/cost.sh avx2 PROGRAM
#   bench/cost.sh neon BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kernel=${1:-} target=${2:-}
needs() {
  local command=$1 package=$2
  if ! command -v "$command" > /dev/null; then
    echo "the $kernel count needs $command: apt-get install $package"
    exit 77
  fi
}
case $kernel in
  avx2)
    needs valgrind valgrind
    if ! grep -qw avx2 /proc/cpuinfo; then
      echo "the avx2 count needs a processor with AVX2"
      exit 77
    fi
    exec bash "$here/instructions_per_byte.sh" --check "$here/instructions_per_byte.baseline" avx2 \
      "$target"
    ;;
  neon)
    needs aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
    needs qemu-aarch64-static qemu-user-static
    # Configured once; the build configures again when the sources change.
    if [ ! -f "$target/CMakeCache.txt" ]; then
      cmake -S "$here/.." -B "$target" -G Ninja --toolchain "$here/../cmake/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DKORIDOK_TESTS=OFF > /dev/null
    fi
    cmake --build "$target" --target koridok > /dev/null
    exec bash "$here/instructions_per_byte.sh" --check "$here/instructions_per_byte.baseline" neon \
      "$target/koridok" qemu-aarch64-static -L /usr/aarch64-linux-gnu
    ;;
  *)
    echo "usage: $0 avx2 PROGRAM | neon BUILD_DIR" >&2
    exit 2
    ;;
esac
