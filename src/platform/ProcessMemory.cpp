#include "platform/ProcessMemory.h"

#include <malloc.h>

void keepFreedMemory()
{
    // Blocks up to the allocator's own ceiling come from the heap, and up to 64 MB
    // freed at its top stay with the process.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}
