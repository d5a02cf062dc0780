/*
 * Runs g_mime_init under a once_flag, so concurrent first callers wait for it.
 */
#include "mailhost/mime/GMimeSupport.h"

#include <mutex>

#include <gmime/gmime.h>

namespace quorvane::mailhost {

void ensureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

} // namespace quorvane::mailhost
