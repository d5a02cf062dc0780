#pragma once

// The instant of a sent message's date text, as the sent-mail harvest meets it: the mail
// host's "Wednesday, 4 March 2026 at 10:00:00", the mail program's
// "Wednesday, March 4, 2026 at 10:00:00 AM" (with or without a zone), Internet message dates
// with or without the weekday ("Wed, 4 Mar 2026 10:00:00 +0100") and ISO 8601. Texts without a
// zone are read in the local zone, as the host writes them. The whole text must be the date.

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace quorvane {

std::optional<QDateTime> parseSentDate(QStringView text);

// The same instant as seconds since 2001-01-01 UTC, the stores' date form.
std::optional<double> sentDateSeconds(QStringView text);

} // namespace quorvane
