// The x86 intrinsics, for the files that compile a kernel for x86-64 vector units.
#ifndef KORIDOK_INTERNAL_KERNELS_X86_INTRINSICS_H
#define KORIDOK_INTERNAL_KERNELS_X86_INTRINSICS_H

// Some g++ releases take the deliberately undefined start values inside their own AVX-512
// intrinsics for mistakes (GCC bug 105593); they report them at the intrinsics' own lines, so the
// headers alone are exempt, and nothing of the project's own.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#endif  // KORIDOK_INTERNAL_KERNELS_X86_INTRINSICS_H
