# Cross-builds koridok for another Linux architecture with Debian's cross compiler for
# KORIDOK_TRIPLET (apt-get install g++-TRIPLET). What the build runs, the tests under ctest among
# it, runs in qemu's user emulation KORIDOK_QEMU (apt-get install qemu-user-static), with the
# target's C and C++ runtime from the cross toolchain: the host has no loader of the target's own.
# A toolchain file of an architecture sets the three variables and includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${KORIDOK_TRIPLET})

set(CMAKE_CXX_COMPILER ${KORIDOK_TRIPLET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KORIDOK_QEMU} -L /usr/${KORIDOK_TRIPLET})

# Libraries for the target (GoogleTest from libgtest-dev:ARCH) are in /usr/lib/TRIPLET; never take
# the host's.
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
