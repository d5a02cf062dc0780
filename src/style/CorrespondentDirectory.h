#pragma once

#include <QStringList>

#include <functional>

namespace quorvane {

// The people the user writes to most, as learned from sent mail. Areas below the style
// indexer ask through here; the indexer installs its query when it starts.
namespace CorrespondentDirectory {

using Query = std::function<QStringList(int limit)>;

// At most `limit` lower-cased addresses, most written to first; empty until a query is
// installed or when nothing has been learned. Any thread.
QStringList topCorrespondentAddresses(int limit);
// Replaces the query; an empty one restores the empty answer.
void install(Query query);

} // namespace CorrespondentDirectory

} // namespace quorvane
