// The x86 intrinsics, for the files that compile a kernel for x86-64 vector units.
#ifndef KORIDOK_INTERNAL_X86_INTRINSICS_H
#define KORIDOK_INTERNAL_X86_INTRINSICS_H

// g++ 12 takes the deliberately undefined start values inside its own AVX-512 intrinsics for
// mistakes (its bug 105593); it reports them at the intrinsics' own lines, so the headers alone are
// exempt.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#endif  // KORIDOK_INTERNAL_X86_INTRINSICS_H
