#include "foundation/Allocator.h"

#include <malloc.h>

namespace quorvane {

void keepAllocatorResponsive()
{
    // With fast bins on, a worker that frees millions of small nodes (a learned style profile,
    // a parsed JSON document) and then one large block makes glibc consolidate every fast bin
    // while it holds the arena's lock; the main thread's next allocation then waits for it,
    // about 90 ms at the end of a re-index. Without fast bins each free is short, and the
    // re-index measured no slower.
    mallopt(M_MXFAST, 0);
}

} // namespace quorvane
