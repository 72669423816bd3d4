/*
 * Wraps glibc's malloc_trim, asking for no spare padding at the heap top.
 */
#include "platform/Heap.h"

#include <malloc.h>

namespace Heap {

void trim()
{
    ::malloc_trim(0);
}

} // namespace Heap
