// What the vector kernels hide from the compiler, where what it knows makes it rebuild a value at
// each use instead of keeping it: an empty asm statement that takes the value as its operand and
// may, as far as the compiler can tell, change it.
#ifndef KORIDOK_INTERNAL_KERNELS_UNSEEN_H
#define KORIDOK_INTERNAL_KERNELS_UNSEEN_H

#include <cstdint>

namespace koridok::scan {

// `p`, as a pointer the compiler does not see into, so that what is read through it is read where
// asked, not built again from what it knows is there.
template <class T>
inline const T* Unseen(const T* p) {
  __asm__("" : "+r"(p));
  return p;
}

// `x`, in a general register from here on: what the compiler sees moved from a vector, it may move
// again at each use rather than copy.
inline std::uint64_t InGeneralRegister(std::uint64_t x) {
  __asm__("" : "+r"(x));
  return x;
}

}  // namespace koridok::scan

#endif  // KORIDOK_INTERNAL_KERNELS_UNSEEN_H
