#pragma once

// Finds the link a bulk mail offers to take the reader off its list, in the plain-text body
// of one message. Pure: no state, no network, no mail program. Any thread.

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace quorvane {

struct UnsubscribeAction {
    enum class Kind { mailto, http };
    Kind kind = Kind::http;
    QUrl url;
    bool operator==(const UnsubscribeAction&) const = default;
};

namespace UnsubscribeHelper {

// The link pattern, matched without regard to case.
QString pattern();

// The first web link in `body` that carries an unsubscribe keyword, without the sentence
// marks around it; none when there is none, when the search runs out of its time limit, or
// when the text is not a valid http(s) URL.
std::optional<UnsubscribeAction> detectFromBody(QStringView body);

// Whether `url` may be handed to the desktop's handler: an absolute http or https URL with a
// host. Checked again right before opening, whatever produced the URL.
bool isSafeToOpen(const QUrl& url);

} // namespace UnsubscribeHelper
} // namespace quorvane
