#pragma once

// Count texts of the Inbox Reset screens: the text's singular or plural form is chosen by a
// number, then its %1, %2, ... are filled as trFormat fills them (integers in the user's
// locale), so "1 message" and "2 messages" come from one id. Without further arguments the
// count itself fills %1.

#include "foundation/Localization.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace quorvane {

template <typename... Args>
QString trCount(const char* id, qint64 count, const Args&... args)
{
    const int form = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if constexpr (sizeof...(Args) == 0) {
        const QString arguments[] = {detail::formatArgument(count)};
        return detail::substitute(qtTrId(id, form), arguments, 1);
    } else {
        const QString arguments[] = {detail::formatArgument(args)...};
        return detail::substitute(qtTrId(id, form), arguments, qsizetype(sizeof...(Args)));
    }
}

} // namespace quorvane
