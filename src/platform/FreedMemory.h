#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Gives the pages of memory freed so far back to the system. Only where glibc's allocator is the
// one in use: a sanitizer's allocator stands in for it, and glibc's trim would then walk arenas
// that were never set up.
inline void giveBackFreedMemory()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    ::malloc_trim(0);
#endif
}
