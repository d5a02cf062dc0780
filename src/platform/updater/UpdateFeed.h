#pragma once

// The update feed: an RSS 2.0 document whose items each describe one build, with the
// updater's own elements in the namespace `UpdateFeed::xmlNamespace`:
//
//   <item>
//     <title>Quorvane 1.2</title>
//     <q:build>120</q:build>
//     <q:shortVersion>1.2</q:shortVersion>
//     <q:channel>beta</q:channel>                           (optional)
//     <q:releaseNotesLink>https://…</q:releaseNotesLink>     (optional, https only)
//     <pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
//     <enclosure url="https://…/Quorvane-1.2.tar.gz" length="123" type="application/gzip"
//                q:edSignature="base64 of the 64-byte Ed25519 signature"/>
//   </item>
//
// The document is outside input: it is read without a DTD or entity expansion, refused
// whole above `maximumFeedBytes`, and an item with a missing or malformed field is skipped.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvane {

struct UpdateEnclosure {
    QUrl url;
    qint64 length = 0;
    QString type;
    // The raw 64-byte signature of the archive; empty when the feed gives none (the
    // download then refuses the archive).
    QByteArray signature;
    bool operator==(const UpdateEnclosure&) const = default;
};

struct UpdateItem {
    QString title;
    qint64 build = 0;
    // The build number as the feed spells it.
    QString buildString;
    QString shortVersion;
    std::optional<QString> channel;
    std::optional<QUrl> releaseNotes;
    QDateTime publicationDate;
    UpdateEnclosure enclosure;
    bool operator==(const UpdateItem&) const = default;
};

namespace UpdateFeed {

inline const QString xmlNamespace = QStringLiteral("https://quorvane.app/xmlns/updates");
inline constexpr qint64 maximumFeedBytes = 2 * 1024 * 1024;
// An archive larger than this is not believed.
inline constexpr qint64 maximumArchiveBytes = qint64(4) * 1024 * 1024 * 1024;

// The feed's items that have every field in order, in document order; nothing when the
// document is too large, is not well-formed XML, has a DTD or is not an RSS document.
std::optional<QList<UpdateItem>> parse(const QByteArray& document);

// The item to offer: the highest build above `runningBuild` among the items without a
// channel or with one of `allowedChannels`; of equal builds the first in the feed.
std::optional<UpdateItem> choose(const QList<UpdateItem>& items, qint64 runningBuild,
                                 const QSet<QString>& allowedChannels);

// Where the updater may fetch from: https, or plain http on this machine's loopback.
bool isAcceptableAddress(const QUrl& url);

} // namespace UpdateFeed

} // namespace quorvane
