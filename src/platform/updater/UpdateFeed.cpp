/*
 * Turns the bytes of an RSS document into update items and picks the one to offer. parse() walks
 * the XML once, gathering the raw texts of the current item in ItemFields; at the item's closing
 * tag toItem() converts and checks them, so a bad value drops that item while an XML error drops
 * the whole document. choose() then works on the finished list alone. No state is kept between
 * calls, and isAcceptableAddress() also judges the address of an item's enclosure.
 */
#include "platform/updater/UpdateFeed.h"

#include "foundation/BuildNumber.h"

#include <QHostAddress>
#include <QXmlStreamReader>

namespace quorvane {

namespace {

// Raw texts of one item before any check. An empty optional means the element was absent, which
// for the channel and the release notes is allowed.
struct ItemFields {
    std::optional<QString> title;
    std::optional<QString> build;
    std::optional<QString> shortVersion;
    std::optional<QString> channel;
    std::optional<QString> releaseNotes;
    std::optional<QString> publicationDate;
    int enclosures = 0;
    QXmlStreamAttributes enclosure;
    bool malformed = false;
};

std::optional<UpdateItem> toItem(const ItemFields& fields)
{
    if (fields.malformed || !fields.title || !fields.build || !fields.shortVersion || !fields.publicationDate
        || fields.enclosures != 1)
        return std::nullopt;
    UpdateItem item;
    item.title = fields.title->trimmed();
    item.buildString = fields.build->trimmed();
    const std::optional<qint64> build = parseBuildNumber(item.buildString);
    item.shortVersion = fields.shortVersion->trimmed();
    if (!build || item.title.isEmpty() || item.shortVersion.isEmpty())
        return std::nullopt;
    item.build = *build;
    if (fields.channel) {
        const QString channel = fields.channel->trimmed();
        // A blank channel drops the item: treated as absent, it would let the item pass choose()
        // whatever channels are allowed.
        if (channel.isEmpty())
            return std::nullopt;
        item.channel = channel;
    }
    if (fields.releaseNotes) {
        const QUrl link(fields.releaseNotes->trimmed(), QUrl::StrictMode);
        // Only a secure page is offered to open; anything else is left out, not the item.
        if (link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty())
            item.releaseNotes = link;
    }
    item.publicationDate = QDateTime::fromString(fields.publicationDate->trimmed(), Qt::RFC2822Date);
    if (!item.publicationDate.isValid())
        return std::nullopt;

    const QXmlStreamAttributes& attributes = fields.enclosure;
    item.enclosure.url = QUrl(attributes.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
    // The path must end in a file name: /files/a.tar.gz passes, /files/ drops the item.
    if (!UpdateFeed::isAcceptableAddress(item.enclosure.url) || item.enclosure.url.fileName().isEmpty())
        return std::nullopt;
    // Lengths from 1 to 4294967296 bytes pass, both ends included.
    const std::optional<qint64> length = parseBuildNumber(attributes.value(QLatin1String("length")).toString());
    if (!length || *length <= 0 || *length > UpdateFeed::maximumArchiveBytes)
        return std::nullopt;
    item.enclosure.length = *length;
    item.enclosure.type = attributes.value(QLatin1String("type")).toString().trimmed();
    if (item.enclosure.type.isEmpty())
        return std::nullopt;
    // An absent signature leaves the field empty and keeps the item; one that is present but is
    // not strict Base64 for exactly 64 bytes drops it.
    if (attributes.hasAttribute(UpdateFeed::xmlNamespace, QStringLiteral("edSignature"))) {
        const auto decoded = QByteArray::fromBase64Encoding(
            attributes.value(UpdateFeed::xmlNamespace, QStringLiteral("edSignature")).toString().trimmed().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != 64)
            return std::nullopt;
        item.enclosure.signature = decoded.decoded;
    }
    return item;
}

} // namespace

namespace UpdateFeed {

// Judges the text of the address alone, with no name lookup. User info is refused even with https.
bool isAcceptableAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

std::optional<QList<UpdateItem>> parse(const QByteArray& document)
{
    if (document.size() > maximumFeedBytes)
        return std::nullopt;
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(true);
    reader.setEntityExpansionLimit(0);

    QList<UpdateItem> items;
    bool sawRss = false;
    // Holds a value only between an item's start and end tags; that is how the loop knows whether
    // it is inside one.
    std::optional<ItemFields> current;
    // The element being read directly inside an item, and how deep below the item we are.
    int depthInItem = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            // The first element must be a plain rss. Below it an item is recognised at any depth,
            // as its parent is not checked.
            if (!sawRss) {
                if (reader.name() != QLatin1String("rss") || !reader.namespaceUri().isEmpty())
                    return std::nullopt;
                sawRss = true;
                break;
            }
            if (!current) {
                if (reader.name() == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
                    current.emplace();
                    depthInItem = 0;
                }
                break;
            }
            // Only direct children (depth 1) are fields, so a title nested in some other element
            // of the item is ignored.
            ++depthInItem;
            if (depthInItem != 1)
                break;
            // Both views belong to the reader's current token. readField moves the reader on, so
            // they must not be used after it.
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            // readElementText consumes the closing tag, so the main loop never sees it and the
            // depth is taken back here: 0 to 1 at the start tag, then 0 again. A child element
            // inside the field raises a reader error, which ends the loop and refuses the whole
            // document.
            auto readField = [&](std::optional<QString>& field) {
                const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                --depthInItem;
                if (reader.hasError())
                    return;
                if (field)
                    current->malformed = true;  // the same field twice is ambiguous
                field = text;
            };
            if (ns.isEmpty() && name == QLatin1String("title"))
                readField(current->title);
            else if (ns.isEmpty() && name == QLatin1String("pubDate"))
                readField(current->publicationDate);
            else if (ns.isEmpty() && name == QLatin1String("enclosure")) {
                // The closing tag of an enclosure does reach the main loop, which lowers the depth
                // there. A second enclosure overwrites the attributes, but the count of 2 makes
                // toItem() drop the item.
                ++current->enclosures;
                current->enclosure = reader.attributes();
            } else if (ns == xmlNamespace && name == QLatin1String("build"))
                readField(current->build);
            else if (ns == xmlNamespace && name == QLatin1String("shortVersion"))
                readField(current->shortVersion);
            else if (ns == xmlNamespace && name == QLatin1String("channel"))
                readField(current->channel);
            else if (ns == xmlNamespace && name == QLatin1String("releaseNotesLink"))
                readField(current->releaseNotes);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (current) {
                // At depth 0 the closing tag is the item's own; otherwise it closes a child.
                if (depthInItem == 0) {
                    if (std::optional<UpdateItem> item = toItem(*current))
                        items.append(std::move(*item));
                    current.reset();
                } else {
                    --depthInItem;
                }
            }
            break;
        default:
            break;
        }
    }
    // A document cut off midway ends here too, and the items already gathered are discarded. An
    // rss without usable items gives an empty list, not nothing.
    if (reader.hasError() || !sawRss)
        return std::nullopt;
    return items;
}

std::optional<UpdateItem> choose(const QList<UpdateItem>& items, qint64 runningBuild, const QSet<QString>& allowedChannels)
{
    // Points into the caller's list and is copied on return. With build 100 running, 120 on beta
    // and 110 without a channel give 110 if no channel is allowed, and 120 if beta is.
    const UpdateItem* best = nullptr;
    for (const UpdateItem& item : items) {
        if (item.channel && !allowedChannels.contains(*item.channel))
            continue;
        if (item.build <= runningBuild)
            continue;
        if (!best || item.build > best->build)
            best = &item;
    }
    return best ? std::optional<UpdateItem>(*best) : std::nullopt;
}

} // namespace UpdateFeed

} // namespace quorvane
