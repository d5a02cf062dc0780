#pragma once

#include <QByteArray>
#include <QString>

namespace quorvane::mailhost {

// The message's raw header block as GMime reads it (every field, folded lines kept), or
// the empty text when the bytes hold no message.
QString rawHeaderText(const QByteArray& raw);

} // namespace quorvane::mailhost
