# 32-bit ARM Linux with hard float, Debian's armhf: ARMv7-A with VFPv3-D16, the baseline that
# Debian builds for, without NEON.
set(KORIDOK_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KORIDOK_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
