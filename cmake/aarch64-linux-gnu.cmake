# Cross-builds koridok for 64-bit ARM Linux with Debian's cross compiler
# (apt-get install g++-aarch64-linux-gnu). What the build runs, the tests under ctest among it, runs
# in qemu's user emulation (apt-get install qemu-user-static), with the target's C and C++ runtime
# from the cross toolchain: the host has no arm64 loader of its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)

# Libraries for the target (GoogleTest from libgtest-dev:arm64) are in /usr/lib/aarch64-linux-gnu;
# never take the host's.
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
