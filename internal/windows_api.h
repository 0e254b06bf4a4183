// <windows.h>, for the files that call Windows itself: without its macros min and max, which hide
// the standard library's, and without the parts of the interface that nothing here uses.
#ifndef KORIDOK_INTERNAL_WINDOWS_API_H
#define KORIDOK_INTERNAL_WINDOWS_API_H

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#endif  // KORIDOK_INTERNAL_WINDOWS_API_H
