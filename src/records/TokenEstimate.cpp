/*
 * Estimates tokens from graphemes, not UTF-16 units: 9 graphemes give 2.
 */
#include "records/TokenEstimate.h"

#include "foundation/Graphemes.h"

namespace quorvane {

qint64 estimateTokens(const QString& text)
{
    const qint64 characters = graphemeCount(text);
    return characters < 4 ? 1 : characters / 4;
}

} // namespace quorvane
