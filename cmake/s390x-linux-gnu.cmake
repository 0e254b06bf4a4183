# 64-bit IBM Z Linux, Debian's s390x: a big-endian processor, on which every byte swap of the
# loader runs.
set(KORIDOK_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KORIDOK_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
