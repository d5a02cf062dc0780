/*
 * Turns the symbol names used by views into pictures. A constant table of names is converted once
 * into a hash, and lookups go through symbolImage, which gives a theme icon name, a bundled image
 * address and, for some images, the address of a white marks layer. SymbolsQml hands these three
 * parts to QML separately, while gradientSymbolImage combines them into one painted image. The
 * marks belong to the bundled image only, so both paths drop them when the icon theme has the
 * icon. SymbolsQml also signals palette changes, since the accent colour is read from the palette.
 */
#include "ui/Symbols.h"

#include "ui/TovrelDesign.h"

#include <QDebug>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <string_view>

namespace quorvane {

namespace {

// Holds plain pointers to string literals so that the whole table can be constexpr and needs no
// allocation; table() makes the Qt strings and addresses from it on first use.
struct Entry {
    // The lookup key, matched exactly and case-sensitively. It must be unique, because inserting a
    // second row with the same key replaces the first.
    const char* symbol;
    // Chosen independently of the fallback: "pin" and "pin.fill" share the theme icon
    // "view-pin-symbolic" but fall back to "circle" and "check-circle".
    const char* themeName;
    // This name also decides, through markedImages, whether a marks layer is expected, so an image
    // that gains marks must be added to that list too.
    const char* fallback; // file name under symbols/, without ".svg"
};

// The bundled images with white inner marks: their marks live in "<file>.marks.svg" so that
// a tint colours only the shape.
constexpr std::string_view markedImages[] = {"arrow-up-circle", "check-circle", "person-question",
                                             "seal", "shield-lock", "warning"};

// One row per symbol name any view uses. Names with the same meaning share a picture.
constexpr Entry entries[] = {
    {"sparkles", "starred-symbolic", "sparkles"},
    {"tray", "mail-inbox-symbolic", "tray"},
    {"tray.2.fill", "mail-inbox-symbolic", "tray"},
    {"sidebar.left", "view-dual-symbolic", "sidebar"},
    {"exclamationmark.shield.fill", "security-low-symbolic", "warning"},
    {"text.badge.checkmark", "object-select-symbolic", "check-circle"},
    {"arrow.uturn.backward.circle", "edit-undo-symbolic", "reply"},
    {"arrow.uturn.backward", "edit-undo-symbolic", "reply"},
    {"lightbulb.fill", "dialog-information-symbolic", "lightbulb"},
    {"hourglass", "content-loading-symbolic", "clock"},
    {"arrow.uturn.backward.circle.fill", "edit-undo-symbolic", "reply"},
    {"minus.circle.fill", "list-remove-symbolic", "circle"},
    {"hand.raised", "action-unavailable-symbolic", "hand"},
    {"archivebox", "mail-archive-symbolic", "tray"},
    {"archivebox.fill", "mail-archive-symbolic", "tray"},
    {"envelope.open", "mail-read-symbolic", "envelope"},
    {"pin", "view-pin-symbolic", "circle"},
    {"pin.fill", "view-pin-symbolic", "check-circle"},
    {"square.and.pencil", "document-edit-symbolic", "pencil"},
    {"square.stack", "edit-copy-symbolic", "tray"},
    {"exclamationmark.octagon", "mail-mark-junk-symbolic", "warning"},
    {"tray.and.arrow.down", "mail-inbox-symbolic", "download"},
    {"key.horizontal", "dialog-password-symbolic", "key"},
    {"hand.raised.fill", "action-unavailable-symbolic", "hand"},
    {"wrench.and.screwdriver", "applications-engineering-symbolic", "wrench"},
    {"person.crop.circle", "avatar-default-symbolic", "person"},
    {"person.text.rectangle", "contact-new-symbolic", "card"},
    {"chart.bar", "utilities-system-monitor-symbolic", "chart"},
    {"command", "input-keyboard-symbolic", "keyboard"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic", "refresh"},
    {"arrow.clockwise", "view-refresh-symbolic", "refresh"},
    {"chevron.up", "go-up-symbolic", "chevron-up"},
    {"chevron.down", "go-down-symbolic", "chevron-down"},
    {"chevron.right", "go-next-symbolic", "chevron-right"},
    {"checkmark.circle.fill", "emblem-ok-symbolic", "check-circle"},
    {"circle", "radio-symbolic", "circle"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic", "warning"},
    {"checkmark.seal.fill", "emblem-default-symbolic", "seal"},
    {"checkmark.shield", "security-high-symbolic", "shield-check"},
    {"lock.shield.fill", "channel-secure-symbolic", "shield-lock"},
    {"info.circle", "dialog-information-symbolic", "info"},
    {"xmark.circle.fill", "process-stop-symbolic", "xmark-circle"},
    {"xmark.octagon.fill", "dialog-error-symbolic", "xmark-circle"},
    {"exclamationmark.circle.fill", "dialog-warning-symbolic", "warning"},
    {"doc.on.clipboard", "edit-paste-symbolic", "clipboard"},
    {"arrow.up.right.square", "send-to-symbolic", "external"},
    {"trash", "user-trash-symbolic", "trash"},
    {"clock", "document-open-recent-symbolic", "clock"},
    {"gearshape", "emblem-system-symbolic", "gear"},
    {"play.fill", "media-playback-start-symbolic", "play"},
    {"stop.fill", "media-playback-stop-symbolic", "stop"},
    {"arrow.down.circle", "folder-download-symbolic", "download"},
    {"eye.slash", "view-conceal-symbolic", "eye-slash"},
    {"envelope", "mail-unread-symbolic", "envelope"},
    {"questionmark.circle", "dialog-question-symbolic", "question"},
    {"questionmark.circle.fill", "dialog-question-symbolic", "question"},
    {"arrow.right.circle.fill", "go-next-symbolic", "arrow-right"},
    {"doc.text.magnifyingglass", "edit-find-symbolic", "doc-search"},
    {"magnifyingglass", "edit-find-symbolic", "doc-search"},
    {"arrow.up.forward.circle.fill", "go-up-symbolic", "arrow-up-circle"},
    {"person.crop.circle.badge.questionmark", "avatar-default-symbolic", "person-question"},
    {"lightbulb", "lightbulb-symbolic", "lightbulb"},
    {"desktopcomputer", "computer-symbolic", "desktop"},
    {"cpu.fill", "cpu-symbolic", "cpu"},
    {"wand.and.stars", "magic-wand-symbolic", "wand"},
    {"text.append", "format-justify-left-symbolic", "text-append"},
    {"puzzlepiece.extension.fill", "application-x-addon-symbolic", "gear"},
    {"exclamationmark.arrow.circlepath", "view-refresh-symbolic", "refresh"},
    {"sparkles.rectangle.stack", "starred-symbolic", "sparkles"},
    {"lock.shield", "channel-secure-symbolic", "shield-lock"},
    {"arrow.triangle.swap", "media-playlist-shuffle-symbolic", "refresh"},
    {"checkmark.shield.fill", "security-high-symbolic", "shield-check"},
    {"eye.trianglebadge.exclamationmark", "dialog-warning-symbolic", "warning"},
    {"globe", "web-browser-symbolic", "external"},
    {"signature", "document-edit-symbolic", "text-append"},
    {"gearshape.fill", "emblem-system-symbolic", "gear"},
    {"exclamationmark.bubble.fill", "dialog-warning-symbolic", "warning"},
    {"envelope.fill", "mail-unread-symbolic", "envelope"},
    {"person.wave.2.fill", "avatar-default-symbolic", "person"},
    {"arrow.right", "go-next-symbolic", "arrow-right"},
    {"arrowshape.turn.up.left", "mail-reply-sender-symbolic", "reply"},
    {"text.bubble", "user-available-symbolic", "bubble"},
    {"ellipsis.circle", "view-more-symbolic", "ellipsis"},
    {"menubar.rectangle", "preferences-desktop-symbolic", "menubar"},
    {"keyboard", "input-keyboard-symbolic", "keyboard"},
    {"xmark", "window-close-symbolic", "xmark"},
    {"key.fill", "dialog-password-symbolic", "key"},
    {"arrow.up.right", "go-next-symbolic", "arrow-up-right"},
    {"mic", "audio-input-microphone-symbolic", "mic"},
    {"mic.fill", "audio-input-microphone-symbolic", "mic-fill"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic", "clock"},
    {"envelope.badge", "mail-unread-symbolic", "envelope"},
    {"person.crop.square", "avatar-default-symbolic", "person"},
    {"person.crop.square.badge.questionmark", "avatar-default-symbolic", "person-question"},
    {"text.alignleft", "format-justify-left-symbolic", "text-append"},
    {"checklist", "view-list-symbolic", "check-circle"},
    {"calendar", "x-office-calendar-symbolic", "calendar"},
    {"chevron.left", "go-previous-symbolic", "chevron-left"},
    {"character.bubble", "preferences-desktop-locale-symbolic", "bubble"},
    {"plus", "list-add-symbolic", "plus"},
    {"minus", "list-remove-symbolic", "minus"},
    {"waveform", "audio-volume-medium-symbolic", "chart"},
    {"ruler", "format-justify-fill-symbolic", "text-append"},
    {"sun.max", "weather-clear-symbolic", "sun"},
    {"waveform.and.person.filled", "avatar-default-symbolic", "person"},
    {"brain.head.profile", "x-office-address-book-symbolic", "lightbulb"},
    {"bolt.square", "system-run-symbolic", "bolt"},
    {"tray.2", "mail-inbox-symbolic", "tray"},
    {"tray.full", "mail-inbox-symbolic", "tray"},
    {"bell.badge", "preferences-system-notifications-symbolic", "bell"},
    {"bell.badge.fill", "preferences-system-notifications-symbolic", "bell"},
    {"bubble.left.and.bubble.right.fill", "mail-replied-symbolic", "bubble"},
    {"clock.badge.checkmark", "document-open-recent-symbolic", "clock"},
    {"xmark.circle", "process-stop-symbolic", "xmark-circle"},
    {"externaldrive.badge.exclamationmark", "drive-harddisk-symbolic", "warning"},
    {"bolt.fill", "weather-storm-symbolic", "sparkles"},
    {"eye.fill", "view-reveal-symbolic", "info"},
    {"info.circle.fill", "dialog-information-symbolic", "info"},
    {"line.3.horizontal.decrease.circle", "view-filter-symbolic", "text-append"},
    {"at.circle", "mail-message-new-symbolic", "envelope"},
    {"circle.fill", "media-record-symbolic", "circle"},
    {"flag.fill", "emblem-important-symbolic", "warning"},
    {"checkmark", "object-select-symbolic", "check-circle"},
    {"arrow.up.forward.app", "send-to-symbolic", "external"},
    {"person.crop.circle.badge.minus", "avatar-default-symbolic", "person"},
    {"lock.fill", "changes-prevent-symbolic", "lock"},
    {"nosign", "action-unavailable-symbolic", "nosign"},
    {"star", "non-starred-symbolic", "star"},
    {"star.fill", "starred-symbolic", "star-fill"},
    {"eye.slash.fill", "view-conceal-symbolic", "eye-slash"},
    {"pencil", "document-edit-symbolic", "pencil"},
    {"plus.circle.fill", "list-add-symbolic", "circle"},
    {"rectangle.and.pencil.and.ellipsis", "document-edit-symbolic", "pencil"},
    {"square.and.arrow.down", "document-save-symbolic", "download"},
    {"checklist.checked", "view-list-symbolic", "check-circle"},
    {"doc.on.doc", "edit-copy-symbolic", "clipboard"},
    {"envelope.arrow.triangle.branch", "mail-send-symbolic", "envelope"},
    {"scissors", "edit-cut-symbolic", "pencil"},
    {"graduationcap", "emblem-documents-symbolic", "seal"},
    {"heart", "emblem-favorite-symbolic", "star"},
    {"doc.text", "text-x-generic-symbolic", "card"},
    {"network", "network-wired-symbolic", "external"},
    {"arrow.up.doc", "document-save-symbolic", "download"},
};

// Initialising the function-local static is thread-safe and the map is not modified afterwards, so
// concurrent readers need no lock.
const QHash<QString, SymbolImage>& table()
{
    static const QHash<QString, SymbolImage> map = [] {
        QHash<QString, SymbolImage> built;
        for (const Entry& e : entries) {
            const QString file = QString::fromLatin1(e.fallback);
            // string_view compares characters, not pointers, and the whole file name must match:
            // "checkmark.seal.fill" falls back to "seal" and gets marks, while "checkmark.shield"
            // falls back to "shield-check" and gets none.
            const bool marked = std::find(std::begin(markedImages), std::end(markedImages),
                                          std::string_view(e.fallback)) != std::end(markedImages);
            // An image without marks gets an empty address, which callers test before drawing a
            // second layer. "warning" yields warning.svg and warning.marks.svg, "tray" only
            // tray.svg.
            built.insert(QString::fromLatin1(e.symbol),
                         SymbolImage{QString::fromLatin1(e.themeName),
                                     QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/UI/symbols/%1.svg").arg(file)),
                                     marked ? QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/UI/symbols/%1.marks.svg").arg(file))
                                            : QUrl()});
        }
        return built;
    }();
    return map;
}

// Remembers each reported name for the life of the process, so a binding evaluated again and again
// logs one line per unknown name, not one per evaluation.
void warnUnknownOnce(const QString& symbol)
{
    static std::mutex mutex;
    static QSet<QString> warned;
    // Held across the check and the insert, so two threads asking for the same new name cannot
    // both find it missing and warn twice.
    std::lock_guard lock(mutex);
    if (warned.contains(symbol))
        return;
    warned.insert(symbol);
    qWarning().noquote() << "Symbols: no image for symbol" << symbol;
}

} // namespace

// Logs nothing for an unknown name and leaves the reaction to the caller: iconName and source
// warn, gradientSymbolImage returns a null image.
std::optional<SymbolImage> symbolImage(const QString& symbol)
{
    const auto it = table().constFind(symbol);
    // Both calls to table() return the same map, so the iterator may be compared with this end.
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

QStringList knownSymbols()
{
    QStringList names = table().keys();
    // QHash yields its keys in no fixed order; sorting makes the result the same from run to run.
    names.sort();
    return names;
}

// Works in layers: the symbol is painted first for its alpha, the gradient then replaces its
// colours, and white marks go on top last. Marks painted before the gradient would be recoloured
// with the rest.
QImage gradientSymbolImage(const QString& symbol, int pixelSize, const TovrelGradient& gradient)
{
    const std::optional<SymbolImage> image = symbolImage(symbol);
    // A size of zero or less is answered like an unknown name, before a painter is opened on an
    // image that has no pixels.
    if (!image || pixelSize <= 0)
        return {};
    // QIcon takes file names, and a resource file name starts with ":" where its URL has "qrc:".
    // So "qrc:/qt/qml/Quorvane/UI/symbols/tray.svg" becomes
    // ":/qt/qml/Quorvane/UI/symbols/tray.svg".
    const QString bundled = image->fallback.toString().replace(QStringLiteral("qrc:"), QStringLiteral(":"));
    const QIcon icon = QIcon::fromTheme(image->themeName, QIcon(bundled));
    QImage filled(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without clearing, leftover alpha outside the symbol
    // would count as coverage and be filled too.
    filled.fill(Qt::transparent);
    QPainter painter(&filled);
    icon.paint(&painter, QRect(0, 0, pixelSize, pixelSize));
    // Keeps the symbol's coverage, takes the gradient's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the gradient by the alpha already there: a pixel with alpha 0 stays
    // clear, an edge pixel with alpha 0.5 gets the gradient at half strength. The gradient spans
    // the whole square, not the symbol's outline, and runs in left-to-right terms because no
    // direction is passed.
    painter.fillRect(filled.rect(), gradient.toLinearGradient(QRectF(filled.rect())));
    // Marks fit the bundled shape only; over an icon supplied by the theme they would add a
    // second, foreign tick or arrow.
    if (!image->marks.isEmpty() && !QIcon::hasThemeIcon(image->themeName)) {
        // The marks get an image of their own because the SourceIn fill below acts on the whole
        // surface; done on `filled`, it would turn the symbol white as well.
        QImage marks(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
        marks.fill(Qt::transparent);
        QPainter markPainter(&marks);
        // path() drops the scheme, so a leading colon gives the same kind of resource file name as
        // above.
        QIcon(u':' + image->marks.path()).paint(&markPainter, marks.rect());
        markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        markPainter.fillRect(marks.rect(), Qt::white);
        // Finishes painting on the marks before drawImage reads them as a source.
        markPainter.end();
        // Back to normal blending: under SourceIn the transparent parts of the marks image would
        // erase the symbol beneath them.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, marks);
    }
    painter.end();
    return filled;
}

// Read from the current palette at each call, not cached, so a reader that asks again after
// accentChanged gets the new colour. The Active group keeps the result independent of window
// focus.
QColor accentColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

// Needs the application object to exist already: without it no event filter is installed, and
// palette changes do not lead to accentChanged.
SymbolsQml::SymbolsQml(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// Created on first call and never deleted, so no destructor runs during static teardown, when the
// application object may be gone.
SymbolsQml& SymbolsQml::shared()
{
    static SymbolsQml* instance = new SymbolsQml;
    return *instance;
}

// Gives the theme name without checking that the current theme has such an icon; source supplies
// the image for when it does not.
QString SymbolsQml::iconName(const QString& symbol) const
{
    if (symbol.isEmpty())
        return {}; // a binding not yet given its symbol
    if (const auto image = symbolImage(symbol))
        return image->themeName;
    warnUnknownOnce(symbol);
    return {};
}

QUrl SymbolsQml::source(const QString& symbol) const
{
    if (symbol.isEmpty())
        return {};
    if (const auto image = symbolImage(symbol))
        return image->fallback;
    // Shares its record with iconName, so a view that asks both for the same unknown name causes
    // one warning.
    warnUnknownOnce(symbol);
    return {};
}

// An unknown name gives an empty address without a warning here; iconName and source are the ones
// that report it.
QUrl SymbolsQml::marksSource(const QString& symbol) const
{
    const auto image = symbol.isEmpty() ? std::nullopt : symbolImage(symbol);
    // Same theme test as in gradientSymbolImage. The two must agree, or a symbol would show marks
    // in one place and lack them in the other.
    if (!image || image->marks.isEmpty() || QIcon::hasThemeIcon(image->themeName))
        return {};
    return image->marks;
}

// A filter on the application object also sees events meant for other objects, so both the
// receiver and the type are checked before signalling.
bool SymbolsQml::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT accentChanged();
    // False lets the event go on to its receiver; true would swallow it.
    return false;
}

} // namespace quorvane
