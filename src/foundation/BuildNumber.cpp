#include "foundation/BuildNumber.h"

namespace quorvane {

std::optional<qint64> parseBuildNumber(const QString& build)
{
    QStringView digits(build);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // QString::toLongLong takes a leading sign but also white space; the check above refused
    // anything but the sign and digits. Overflow answers false.
    bool ok = false;
    const qint64 value = build.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace quorvane
