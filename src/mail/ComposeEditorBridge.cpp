/*
 * Reads and rewrites the body of a mail compose window through the accessibility tree, the
 * clipboard and posted key presses. A snapshot finds the window, reads its headers and body and
 * stores a record under a new token. A later write takes that token, proves that the live window
 * still matches the record, compares the body with what the caller expects, pastes, and reads the
 * body back to confirm. The user can act between any two steps, so focus and window are checked
 * again around the key presses. Failures leave as BridgeError, while scope guards put selection,
 * focus and clipboard back.
 */
#include "mail/ComposeEditorBridge.h"

#include "foundation/Clock.h"
#include "mail/ComposeBackends.h"
#include "mail/ComposeRichBody.h"
#include "mail/ComposeServices.h"
#include "mail/Keystroke.h"
#include "platform/axtrust/AxTrust.h"

#include <QHash>
#include <QQueue>
#include <QTextDocument>

#include <map>
#include <mutex>

namespace quorvane::ComposeEditorBridge {

using nlohmann::json;
using namespace std::chrono_literals;

// Only rangeUnavailable carries a cause in its name; without a cause the parentheses stay empty,
// giving "rangeUnavailable()".
QString BridgeError::caseName() const
{
    switch (m_kind) {
    case Kind::rangeUnavailable:
        return QStringLiteral("rangeUnavailable(%1)").arg(m_cause ? rawValue(*m_cause) : QString());
    case Kind::accessibilityUnavailable: return QStringLiteral("accessibilityUnavailable");
    case Kind::mailNotFrontmost: return QStringLiteral("mailNotFrontmost");
    case Kind::contextUnavailable: return QStringLiteral("contextUnavailable");
    case Kind::copyFailed: return QStringLiteral("copyFailed");
    case Kind::draftChanged: return QStringLiteral("draftChanged");
    case Kind::pasteFailed: return QStringLiteral("pasteFailed");
    }
    return {};
}

const char* BridgeError::what() const noexcept { return "ComposeEditorBridge.BridgeError"; }

namespace {

using Kind = BridgeError::Kind;
using Cause = ComposeSelectionFailureCause;

[[noreturn]] void fail(Kind kind) { throw BridgeError(kind); }
// For failures to select the leading range: the cause travels with the error, where fail() passes
// on just a kind.
[[noreturn]] void refuse(Cause cause) { throw BridgeError::rangeUnavailable(cause); }

// The mail program handles focus changes and posted keys in its own process, so callers wait here
// before they check the result.
void pause(std::chrono::milliseconds duration) { defaultSleeper().sleep(duration); }

// Runs at scope exit, also while an exception leaves the scope.
template <typename Fn>
class ScopeExit {
public:
    explicit ScopeExit(Fn fn) : m_fn(std::move(fn)) {}
    // Exceptions from the cleanup are swallowed, since one leaving a destructor during unwinding
    // would end the process.
    ~ScopeExit()
    {
        try {
            m_fn();
        } catch (...) {
        }
    }
    // A copy would run the cleanup a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Fn m_fn;
};

const QString kRole = QStringLiteral("AXRole");
const QString kChildren = QStringLiteral("AXChildren");
const QString kIdentifier = QStringLiteral("AXIdentifier");
const QString kValue = QStringLiteral("AXValue");
const QString kFocused = QStringLiteral("AXFocused");
const QString kWindows = QStringLiteral("AXWindows");
const QString kFocusedWindow = QStringLiteral("AXFocusedWindow");
const QString kFocusedElement = QStringLiteral("AXFocusedUIElement");
const QString kMain = QStringLiteral("AXMain");
const QString kMinimized = QStringLiteral("AXMinimized");
const QString kTitle = QStringLiteral("AXTitle");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");
const QString kSelectedMarkerRange = QStringLiteral("AXSelectedTextMarkerRange");
const QString kMarkerRangeForElement = QStringLiteral("AXTextMarkerRangeForUIElement");
const QString kStringForMarkerRange = QStringLiteral("AXStringForTextMarkerRange");

// The count covers recipient attachments alone. The identity list has one entry per attachment
// plus a last one for the field's own text, so two attachments give a count of 2 and three
// identity entries.
struct RecipientHeaders {
    int count = 0;
    QStringList identity;
    bool operator==(const RecipientHeaders&) const = default;
};

// Compared as a whole when a remembered window is proved again: a change to the subject, sender or
// a recipient list makes the values unequal.
struct ComposeHeaders {
    QString subject;
    std::optional<QString> fromAddress;
    RecipientHeaders to, cc, bcc;
    bool operator==(const ComposeHeaders&) const = default;
};

// What a token stands for. The title and headers are the values seen at snapshot time, against
// which the live window is compared before a write.
struct WindowRecord {
    AxElement window = 0;
    QString title;
    ComposeHeaders headers;
    QDateTime createdAt;
};

// Keeps the attribute name beside the value, so that the selection is written back through the
// same attribute it was read from.
struct SelectionSnapshot {
    QString attribute;
    json value;
};

// Guards the map returned by records(); hold it for each access, including through
// pruneRecordsLocked().
std::mutex recordsLock;
std::map<QUuid, WindowRecord>& records()
{
    static std::map<QUuid, WindowRecord> r;
    return r;
}

// The caller must hold recordsLock. A record goes once its age is above recordLifetime; at exactly
// that age it stays.
void pruneRecordsLocked(const QDateTime& now)
{
    auto& r = records();
    for (auto it = r.begin(); it != r.end();)
        it = it->second.createdAt.secsTo(now) > recordLifetime.count() ? r.erase(it) : std::next(it);
}

// Prunes first, so an expired token looks the same as an unknown one. Returns a copy, which the
// caller can go on using without the lock and after the record is removed.
std::optional<WindowRecord> record(const QUuid& token)
{
    std::lock_guard lock(recordsLock);
    pruneRecordsLocked(defaultClock().now());
    const auto it = records().find(token);
    if (it == records().end())
        return std::nullopt;
    return it->second;
}

// An unknown token is no error, so this can run after the record has expired or been cleared.
void removeRecord(const QUuid& token)
{
    std::lock_guard lock(recordsLock);
    records().erase(token);
}

// One operation's view of the tree, clipboard and keys.
class Tree {
public:
    Tree() : m_backends(ComposeBackends::shared()), ax(*m_backends.ax), pasteboard(*m_backends.pasteboard) {}

    // ---- typed readers: an unreadable attribute is absent -------------------------
    QList<AxElement> elements(AxElement e, const QString& name)
    {
        QList<AxElement> out;
        // A missing attribute or one that is no array gives an empty list, and array items that
        // are not elements are dropped.
        const auto v = ax.attribute(e, name);
        if (v && v->is_array())
            for (const json& item : *v)
                if (const auto el = axElementFrom(item))
                    out << *el;
        return out;
    }
    std::optional<AxElement> element(AxElement e, const QString& name)
    {
        const auto v = ax.attribute(e, name);
        return v ? axElementFrom(*v) : std::nullopt;
    }
    std::optional<QString> string(AxElement e, const QString& name)
    {
        const auto v = ax.attribute(e, name);
        if (!v || !v->is_string())
            return std::nullopt;
        return QString::fromStdString(v->get<std::string>());
    }
    // Absent or non-boolean reads as false: a window whose AXMinimized cannot be read counts as
    // not minimized, and one whose AXMain cannot be read as not main.
    bool boolean(AxElement e, const QString& name)
    {
        const auto v = ax.attribute(e, name);
        return v && v->is_boolean() && v->get<bool>();
    }
    std::optional<QString> markerString(AxElement editor, const json& range)
    {
        const auto v = ax.parameterizedAttribute(editor, kStringForMarkerRange, range);
        if (!v || !v->is_string())
            return std::nullopt;
        return QString::fromStdString(v->get<std::string>());
    }

    // ---- the mail program -------------------------------------------------------
    AxElement findMail()
    {
        const auto app = ax.mailApplication();
        if (!app)
            fail(Kind::contextUnavailable);
        return *app;
    }
    // Ten checks with a 50 ms pause after each miss, so about half a second passes before giving
    // up.
    bool waitForMailFrontmost()
    {
        for (int i = 0; i < 10; ++i) {
            if (ax.mailIsFrontmost())
                return true;
            pause(50ms);
        }
        return false;
    }
    // Trust is checked first, so a process without it fails at once instead of after the wait for
    // the mail program.
    void requireTrustedAndFrontmost()
    {
        if (!AxTrust::shared()->trusted(false))
            fail(Kind::accessibilityUnavailable);
        if (!waitForMailFrontmost())
            fail(Kind::mailNotFrontmost);
    }

    // ---- searches -----------------------------------------------------------------
    std::optional<AxElement> descendant(AxElement root, const QString& identifier)
    {
        // Breadth-first from the root, which is itself compared, so the match nearest the root
        // wins. After 256 elements the search gives up and reports nothing found, which bounds the
        // calls into the other process.
        QQueue<AxElement> queue{{root}};
        for (int visited = 0; !queue.isEmpty() && visited < 256; ++visited) {
            const AxElement e = queue.dequeue();
            if (string(e, kIdentifier) == identifier)
                return e;
            queue.append(elements(e, kChildren));
        }
        return std::nullopt;
    }
    // Finds the window that contains an element whose identifier is the session prefix plus the
    // session ID. Each window gets its own budget of 512 visits, so a large window does not
    // shorten the search of the next one.
    std::optional<AxElement> anchoredComposeWindow(const QString& sessionID, AxElement app)
    {
        const QString wanted = sessionIdentifierPrefix + sessionID;
        for (AxElement window : elements(app, kWindows)) {
            QQueue<AxElement> queue{{window}};
            for (int visited = 0; !queue.isEmpty() && visited < 512; ++visited) {
                const AxElement e = queue.dequeue();
                if (string(e, kIdentifier) == wanted)
                    return window;
                // The web area's own identifier has been compared by now, but its children are
                // skipped: the content inside it can neither use up the visits nor supply a match.
                if (string(e, kRole) == QLatin1String("AXWebArea"))
                    continue;
                queue.append(elements(e, kChildren));
            }
        }
        return std::nullopt;
    }
    RecipientHeaders recipientHeaders(AxElement field)
    {
        RecipientHeaders out;
        QQueue<AxElement> queue;
        queue.append(elements(field, kChildren));
        for (int visited = 0; !queue.isEmpty() && visited < 64; ++visited) {
            const AxElement e = queue.dequeue();
            // The element number is part of the entry, so a recipient replaced by another element
            // with the same value still shows as a change.
            if (string(e, QStringLiteral("AXSubrole")) == QLatin1String("AXTextAttachment"))
                out.identity << QString::number(e) + u':' + string(e, kValue).value_or(QString());
            queue.append(elements(e, kChildren));
        }
        out.count = int(out.identity.size());
        // The field's own text is added after the count is taken. Text that is not an attachment
        // thus takes part in comparisons without counting as a recipient.
        out.identity << QStringLiteral("field:") + string(field, kValue).value_or(QString());
        return out;
    }
    // Subject and To fields are required; without either the window does not count as a compose
    // window. From, Cc and Bcc may be missing. A missing Cc leaves the identity list empty, while
    // a present but empty field adds a "field:" entry, so showing or hiding Cc after the snapshot
    // makes the headers differ.
    std::optional<ComposeHeaders> composeHeaders(AxElement window)
    {
        const auto subject = descendant(window, QStringLiteral("Mail.subjectField"));
        const auto to = descendant(window, QStringLiteral("Mail.toField"));
        if (!subject || !to)
            return std::nullopt;
        const auto from = descendant(window, QStringLiteral("popup_from"));
        const auto cc = descendant(window, QStringLiteral("Mail.ccField"));
        const auto bcc = descendant(window, QStringLiteral("Mail.bccField"));
        ComposeHeaders h;
        h.subject = string(*subject, kValue).value_or(QString());
        if (from)
            h.fromAddress = emailAddress(string(*from, kValue).value_or(QString()));
        h.to = recipientHeaders(*to);
        if (cc)
            h.cc = recipientHeaders(*cc);
        if (bcc)
            h.bcc = recipientHeaders(*bcc);
        return h;
    }
    // Gathers groups, text areas and web areas in breadth-first order and lets the resolver choose
    // among them from their facts alone. The lists found and facts grow together, so the index
    // chosen in one is valid in the other.
    std::optional<AxElement> messageBody(AxElement window)
    {
        QList<AxElement> found;
        QList<ComposeEditorElementFacts> facts;
        QQueue<AxElement> queue{{window}};
        for (int visited = 0; !queue.isEmpty() && visited < 512; ++visited) {
            const AxElement e = queue.dequeue();
            const QString role = string(e, kRole).value_or(QString());
            if (role == QLatin1String("AXGroup") || role == QLatin1String("AXTextArea")
                || role == QLatin1String("AXWebArea")) {
                const QStringList names = ax.parameterizedAttributeNames(e);
                found << e;
                facts << ComposeEditorElementFacts{role, ax.isSettable(e, kValue), ax.isSettable(e, kFocused),
                                                   QSet<QString>(names.begin(), names.end())};
            }
            queue.append(elements(e, kChildren));
        }
        const auto index = ComposeEditorElementResolver::select(facts);
        return index ? std::optional(found[*index]) : std::nullopt;
    }

    // ---- state checks ----------------------------------------------------------------
    bool isCurrent(AxElement window, AxElement app)
    {
        // Being the main window or the focused window is enough. Membership in the window list is
        // checked too, because a remembered element may belong to a window that has since closed.
        return ax.mailIsFrontmost() && !boolean(window, kMinimized) && elements(app, kWindows).contains(window)
               && (boolean(window, kMain) || element(app, kFocusedWindow) == window);
    }
    // Focus may lie on an element nested inside the editor, so this climbs from the focused
    // element through at most 12 parents. Reaching the application or an element without a parent
    // means that the focus is elsewhere.
    bool editorHasFocus(AxElement editor, AxElement app)
    {
        auto focused = element(app, kFocusedElement);
        // An absent focused element may be a passing state, so it is read up to twice more, 50 ms
        // apart, before the answer is no.
        for (int retry = 0; !focused && retry < 2; ++retry) {
            pause(50ms);
            focused = element(app, kFocusedElement);
        }
        if (!focused)
            return false;
        if (*focused == editor)
            return true;
        AxElement current = *focused;
        for (int step = 0; step < 12; ++step) {
            const auto parent = element(current, QStringLiteral("AXParent"));
            if (!parent || *parent == app)
                return false;
            if (*parent == editor)
                return true;
            current = *parent;
        }
        return false;
    }
    bool focusedAndCurrent(AxElement editor, AxElement window, AxElement app)
    {
        return editorHasFocus(editor, app) && isCurrent(window, app);
    }
    void requireFocusedAndCurrent(AxElement editor, AxElement window, AxElement app)
    {
        if (!focusedAndCurrent(editor, window, app))
            fail(Kind::draftChanged);
    }

    // ---- selection ---------------------------------------------------------------------
    std::optional<SelectionSnapshot> selectionSnapshot(AxElement editor)
    {
        // The marker range is tried before the character range. An attribute that cannot be set is
        // passed over, since its value could not be written back later.
        for (const QString& name : {kSelectedMarkerRange, kSelectedRange}) {
            if (!ax.isSettable(editor, name))
                continue;
            const auto value = ax.attribute(editor, name);
            if (value && !value->is_null())
                return SelectionSnapshot{name, *value};
        }
        return std::nullopt;
    }
    // Sets the saved selection back; without one (or when that fails) collapses the
    // selection with Right Arrow while the window is current and the editor focused.
    void restoreSelection(const std::optional<SelectionSnapshot>& saved, AxElement editor, AxElement window,
                          AxElement app)
    {
        if (saved && ax.setAttribute(editor, saved->attribute, saved->value))
            return;
        // Checked first because a posted key goes wherever the focus is; without the check, Right
        // Arrow could land in another window.
        if (focusedAndCurrent(editor, window, app))
            Keystroke::postKey(Keystroke::rightArrow, Keystroke::noModifiers);
    }

    // ---- reading the body ------------------------------------------------------------
    std::optional<QString> markerBody(AxElement editor)
    {
        // Asks for the range that covers the editor, then for the text of that range. This needs
        // neither focus nor clipboard and leaves the selection alone.
        const auto range = ax.parameterizedAttribute(editor, kMarkerRangeForElement, axElementValue(editor));
        if (!range)
            return std::nullopt;
        return markerString(editor, *range);
    }
    // The second value is the HTML and is filled by the clipboard route alone; a body read through
    // the tree comes without it. Text that is empty after trimming counts as unread and also goes
    // on to the clipboard, which changes focus and selection for a moment.
    std::pair<QString, std::optional<QString>> readBody(AxElement window, AxElement app)
    {
        const auto editor = messageBody(window);
        if (!editor)
            fail(Kind::contextUnavailable);
        if (const auto text = markerBody(*editor)) {
            const QString trimmed = trimmedLineBreaks(*text);
            if (!trimmed.isEmpty())
                return {trimmed, std::nullopt};
        }
        return copyBodyViaClipboard(*editor, window, app);
    }
    // The body of the window's editor (found by the caller) through the clipboard.
    std::pair<QString, std::optional<QString>> copyBodyViaClipboard(AxElement editor, AxElement window, AxElement app)
    {
        if (!isCurrent(window, app))
            fail(Kind::draftChanged);
        // Read before the editor takes the focus, or there would be nothing to give it back to.
        const auto previousFocus = element(app, kFocusedElement);
        if (!ax.setAttribute(editor, kFocused, true))
            fail(Kind::copyFailed);
        pause(60ms);
        requireFocusedAndCurrent(editor, window, app);

        // Selection and clipboard are both saved before the guard is set up and before the
        // sentinel and Command-A overwrite them.
        const auto selection = selectionSnapshot(editor);
        const QList<PasteboardItem> clipboard = pasteboard.items();
        // Selection, focus, then the user's clipboard, on every way out.
        ScopeExit restore([&] {
            // Undoes Command-A. If the saved selection cannot be set, Right Arrow collapses the
            // selection instead, because with the whole draft still selected the next typed
            // character would replace it.
            bool collapsed = selection && ax.setAttribute(editor, selection->attribute, selection->value);
            if (!collapsed && isCurrent(window, app) && ax.setAttribute(editor, kFocused, true)
                && focusedAndCurrent(editor, window, app))
                Keystroke::postKey(Keystroke::rightArrow, Keystroke::noModifiers);
            // Comes after the selection, since the Right Arrow fallback needs the focus in the
            // editor.
            if (previousFocus)
                ax.setAttribute(*previousFocus, kFocused, true);
            pasteboard.writeItems(clipboard);
        });

        // Marks the clipboard so that the arrival of the copy can be seen: while the sentinel is
        // still there, Command-C has not taken effect. The random UUID keeps it from matching real
        // text.
        const QString sentinel =
            copySentinelPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("__");
        if (!pasteboard.setString(sentinel))
            fail(Kind::copyFailed);
        requireFocusedAndCurrent(editor, window, app);
        if (!Keystroke::postCmdA())
            fail(Kind::copyFailed);
        pause(60ms);
        requireFocusedAndCurrent(editor, window, app);
        if (!Keystroke::postCmdC())
            fail(Kind::copyFailed);
        // Twenty looks 50 ms apart, about one second. If the copy leaves the sentinel in place for
        // that long, for example because nothing was there to copy, the result is copyFailed.
        for (int attempt = 0; attempt < 20; ++attempt) {
            pause(50ms);
            const auto text = pasteboard.string();
            if (!text || *text == sentinel)
                continue;
            // The first HTML value among the items is kept; it stays absent if the copy brought
            // plain text alone.
            std::optional<QString> rich;
            for (const PasteboardItem& item : pasteboard.items())
                for (const auto& [type, data] : item.values)
                    if (!rich && type == Pasteboard::htmlType)
                        rich = QString::fromUtf8(data);
            return {trimmedLineBreaks(*text), rich};
        }
        fail(Kind::copyFailed);
    }

    // ---- re-proving a remembered window ------------------------------------------------
    AxElement verifiedComposeApplication(const WindowRecord& r)
    {
        // Two outcomes are kept apart here. If the window is gone or minimized, or its title,
        // headers or editor no longer match, the context is unavailable. If it still matches but
        // is neither main nor focused, the draft counts as changed.
        const AxElement app = findMail();
        if (!elements(app, kWindows).contains(r.window) || boolean(r.window, kMinimized)
            || string(r.window, kTitle) != r.title || composeHeaders(r.window) != r.headers || !messageBody(r.window))
            fail(Kind::contextUnavailable);
        if (!boolean(r.window, kMain) && element(app, kFocusedWindow) != r.window)
            fail(Kind::draftChanged);
        return app;
    }

    // The title is read before the lock is taken, so a slow answer from the mail program does not
    // hold up other users of the records.
    QUuid storeRecord(AxElement window, const ComposeHeaders& headers)
    {
        const QString title = string(window, kTitle).value_or(QString());
        const QUuid token = QUuid::createUuid();
        std::lock_guard lock(recordsLock);
        const QDateTime now = defaultClock().now();
        pruneRecordsLocked(now);
        records()[token] = WindowRecord{window, title, headers, now};
        return token;
    }

    // ---- writing -------------------------------------------------------------------------
    static PasteboardItem pasteItem(const QString& text, const std::optional<QString>& rich)
    {
        // Both forms go into one item, HTML first, so that the program pasting it can pick the
        // richer form it understands or fall back to plain text.
        PasteboardItem item;
        if (rich)
            item.values.append({Pasteboard::htmlType, rich->toUtf8()});
        item.values.append({Pasteboard::plainTextType, text.toUtf8()});
        return item;
    }
    void stage(const QString& text, const std::optional<QString>& rich)
    {
        if (!pasteboard.writeItems({pasteItem(text, rich)}))
            fail(Kind::pasteFailed);
    }
    // An accepted focus request does not prove that the focus moved, hence the pause and the
    // check. Callers put their text on the clipboard after this.
    void focusForPaste(AxElement editor, AxElement window, AxElement app)
    {
        if (!ax.setAttribute(editor, kFocused, true))
            fail(Kind::pasteFailed);
        pause(60ms);
        requireFocusedAndCurrent(editor, window, app);
    }
    // Looks the editor up anew at each call rather than trusting an element found earlier, and
    // makes sure that its window is still current.
    AxElement editorOf(AxElement window, AxElement app)
    {
        const auto editor = messageBody(window);
        if (!editor)
            fail(Kind::contextUnavailable);
        if (!isCurrent(window, app))
            fail(Kind::draftChanged);
        return *editor;
    }
    // Replaces the whole body by selecting all and pasting. It leaves the new text on the
    // clipboard, so the caller must hold a ClipboardGuard around the call.
    void pasteBody(const QString& text, const std::optional<QString>& rich, AxElement window, AxElement app)
    {
        const AxElement editor = editorOf(window, app);
        focusForPaste(editor, window, app);
        stage(text, rich);
        requireFocusedAndCurrent(editor, window, app);
        if (!Keystroke::postCmdA())
            fail(Kind::pasteFailed);
        pause(60ms);
        requireFocusedAndCurrent(editor, window, app);
        if (!Keystroke::postCmdV())
            fail(Kind::pasteFailed);
        // The paste reads the clipboard in the other process after the key is posted. The pause
        // keeps the caller from overwriting the clipboard, by restoring it or through a clipboard
        // read, before that happens.
        pause(300ms);
    }
    // One read at once, then up to seven more 0.25 s apart; read errors count as misses.
    template <typename Accept>
    bool readBack(AxElement window, AxElement app, Accept accept)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (attempt > 0)
                pause(250ms);
            // Just BridgeError counts as a miss; other exceptions pass through to the caller.
            try {
                if (accept(readBody(window, app).first))
                    return true;
            } catch (const BridgeError&) {
            }
        }
        return false;
    }

private:
    // Must stay declared before the two references below: members are initialized in declaration
    // order, and these shared pointers keep the objects behind the references alive.
    ComposeBackends m_backends;

public:
    AxApi& ax;
    Pasteboard& pasteboard;
};

// Saves the clipboard now and puts it back once, at restore() or when the scope ends.
class ClipboardGuard {
public:
    explicit ClipboardGuard(Pasteboard& pasteboard) : m_pasteboard(pasteboard), m_saved(pasteboard.items()) {}
    ~ClipboardGuard()
    {
        try {
            restore();
        } catch (...) {
        }
    }
    void restore()
    {
        // The flag is set before the write, so if the write throws, the destructor does not try a
        // second time.
        if (std::exchange(m_restored, true))
            return;
        m_pasteboard.writeItems(m_saved);
    }
    ClipboardGuard(const ClipboardGuard&) = delete;
    ClipboardGuard& operator=(const ClipboardGuard&) = delete;

private:
    Pasteboard& m_pasteboard;
    QList<PasteboardItem> m_saved;
    bool m_restored = false;
};

// Callers offer this single candidate, numbered 0, and accept the window only when the resolver
// answers 0.
ComposeWindowCandidate candidateFor(Tree& tree, AxElement window, const ComposeHeaders& h, bool focused)
{
    return ComposeWindowCandidate{0,          h.subject,   h.fromAddress, h.to.count,
                                  h.cc.count, h.bcc.count, focused,       tree.boolean(window, kMain),
                                  tree.boolean(window, kMinimized)};
}

// Call it last, once the body has been read: it creates the record, so an earlier failure leaves
// no token behind.
Snapshot finishSnapshot(Tree& tree, AxElement window, const ComposeHeaders& headers,
                        const std::pair<QString, std::optional<QString>>& body)
{
    return Snapshot{tree.storeRecord(window, headers), headers.subject, headers.fromAddress, body.first, body.second};
}

struct Replacement {
    QString text;
    std::optional<QString> rich;
};

// Keeps the formatted signature of the draft when the caller has plain text only. It copies the
// draft as HTML, finds the signature there and rebuilds the document around it. Where a step gives
// no usable result it falls back to the plain body, so formatting may be lost but the write still
// goes ahead.
Replacement replacementPreservingSignature(Tree& tree, const QString& body, const std::optional<QString>& rich,
                                           const QString& expectedBody, AxElement window, AxElement app)
{
    if (rich)
        return {body, rich};
    const Replacement plain{body, std::nullopt};
    if (SignatureDetector::split(expectedBody).signature.isEmpty())
        return plain;
    std::pair<QString, std::optional<QString>> copied;
    try {
        copied = tree.copyBodyViaClipboard(tree.editorOf(window, app), window, app);
    } catch (const BridgeError& e) {
        // A changed draft must stop the write. Other copy failures merely mean that no HTML is
        // available.
        if (e.kind() == Kind::draftChanged)
            throw;
        return plain;
    }
    if (!copied.second)
        return plain;
    // Split from the copied text rather than from expectedBody, so that it belongs to the same
    // copy as the HTML searched below.
    const QString signature = SignatureDetector::split(copied.first).signature;
    if (signature.isEmpty())
        return plain;
    QTextDocument source;
    source.setHtml(*copied.second);
    const QString sourceText = ComposeRichBody::documentText(source);
    QString found = signature;
    // The last occurrence is taken because the signature closes the text, and the same words may
    // appear earlier in the body.
    qsizetype at = sourceText.lastIndexOf(found);
    // For example "-- \nSales" with 9 characters becomes "--\nSales" with 8. The changed string
    // also supplies the length passed on below, so position and length both fit the rich text.
    if (at < 0 && found.startsWith(QStringLiteral("-- "))) {
        // Rich text may drop the delimiter's trailing space.
        found.remove(2, 1);
        at = sourceText.lastIndexOf(found);
    }
    if (at < 0 || at + found.size() > sourceText.size())
        return plain;
    // A signature in the new body is cut off first; otherwise the result would contain two, its
    // own and the one kept from the draft.
    const auto rebuilt = ComposeRichBody::aroundSignature(source, SignatureDetector::split(body).body.trimmed(), at,
                                                          found.size());
    if (!rebuilt)
        return plain;
    return {rebuilt->plain, rebuilt->html};
}

} // namespace

// Takes the window that carries the session's identifier, then lets the resolver check its headers
// against the metadata before the body is read.
Snapshot snapshot(const ComposeSessionMetadata& metadata)
{
    Tree tree;
    tree.requireTrustedAndFrontmost();
    const AxElement app = tree.findMail();
    const QList<AxElement> windows = tree.elements(app, kWindows);
    const auto focusedWindow = tree.element(app, kFocusedWindow);
    const auto window = tree.anchoredComposeWindow(metadata.sessionID, app);
    if (!window || !windows.contains(*window))
        fail(Kind::contextUnavailable);
    const auto headers = tree.composeHeaders(*window);
    if (!tree.messageBody(*window) || !headers)
        fail(Kind::contextUnavailable);
    const ComposeWindowCandidate candidate = candidateFor(tree, *window, *headers, focusedWindow == *window);
    if (ComposeWindowResolver::select({candidate}, metadata) != 0)
        fail(Kind::contextUnavailable);
    const auto body = tree.readBody(*window, app);
    // Reading the body can take a second or more through the clipboard. The headers read
    // afterwards go into the snapshot and its record, so a later write is compared with the latest
    // state seen.
    const auto after = tree.composeHeaders(*window);
    if (!after)
        fail(Kind::contextUnavailable);
    return finishSnapshot(tree, *window, *after, body);
}

// Works without a session: the focused window is the sole candidate, and the resolver decides from
// its headers and state.
Snapshot snapshotFrontmost()
{
    Tree tree;
    tree.requireTrustedAndFrontmost();
    const AxElement app = tree.findMail();
    const auto window = tree.element(app, kFocusedWindow);
    if (!window || !tree.elements(app, kWindows).contains(*window))
        fail(Kind::contextUnavailable);
    const auto headers = tree.composeHeaders(*window);
    if (!headers || !tree.messageBody(*window))
        fail(Kind::contextUnavailable);
    if (FrontmostComposeWindowResolver::select({candidateFor(tree, *window, *headers, true)}) != 0)
        fail(Kind::contextUnavailable);
    const auto body = tree.readBody(*window, app);
    const auto after = tree.composeHeaders(*window);
    if (!after)
        fail(Kind::contextUnavailable);
    // No session identifier ties this window down, so its headers must be the same before and
    // after the body was read.
    if (*after != *headers)
        fail(Kind::draftChanged);
    return finishSnapshot(tree, *window, *after, body);
}

namespace {

// Runs one write against a remembered window. The write gets a copy of the record and the
// application element, after both have been checked against the live tree.
template <typename Write>
void withRecord(Tree& tree, const QUuid& token, Write write)
{
    tree.requireTrustedAndFrontmost();
    const auto found = record(token);
    if (!found)
        fail(Kind::contextUnavailable);
    // Set up before the window is verified, so a token is used up even if verification or the
    // write fails. Failing the trust or frontmost check above leaves it valid for another attempt.
    ScopeExit consume([&] { removeRecord(token); });
    const AxElement app = tree.verifiedComposeApplication(*found);
    write(*found, app);
}

} // namespace

void replace(const QUuid& token, const QString& expectedBody, const QString& body, const std::optional<QString>& richBody)
{
    Tree tree;
    withRecord(tree, token, [&](const WindowRecord& r, AxElement app) {
        if (tree.readBody(r.window, app).first != expectedBody)
            fail(Kind::draftChanged);
        const Replacement replacement =
            replacementPreservingSignature(tree, body, richBody, expectedBody, r.window, app);
        // Read again because the signature step may have gone through the clipboard and taken time
        // in which the user could type. A paste now would overwrite that typing.
        if (tree.readBody(r.window, app).first != expectedBody)
            fail(Kind::draftChanged);
        // Created after the reads above, which put the clipboard back themselves, so what it saves
        // is the user's content.
        ClipboardGuard clipboard(tree.pasteboard);
        tree.pasteBody(replacement.text, replacement.rich, r.window, app);
        // Both sides pass through the same normal form, and the target is trimmed of line breaks
        // just as readBody() trims what it returns.
        const QString target = ComposeRangedWrite::verificationForm(trimmedLineBreaks(replacement.text));
        const bool verified = tree.readBack(r.window, app, [&](const QString& text) {
            return ComposeRangedWrite::verificationForm(text) == target;
        });
        // Restored before the result is judged; the guard's destructor then finds nothing left to
        // do.
        clipboard.restore();
        if (!verified)
            fail(Kind::pasteFailed);
    });
}

namespace {

// Location and length count UTF-16 units, as QString does. True means only that the mail program
// accepted the value; callers confirm the selection with selectionHolds().
bool setSelectedTextRange(Tree& tree, qsizetype length, AxElement editor)
{
    if (!tree.ax.isSettable(editor, kSelectedRange))
        return false;
    return tree.ax.setAttribute(editor, kSelectedRange, json{{"location", 0}, {"length", length}});
}

// Either source can prove the selection. The marker range is asked when the plain selected text is
// missing or does not match the target.
bool selectionHolds(Tree& tree, const QString& target, AxElement editor)
{
    if (VeskCompose::selectionIsProven(tree.string(editor, kSelectedText), target))
        return true;
    const auto range = tree.ax.attribute(editor, kSelectedMarkerRange);
    return range && !range->is_null() && VeskCompose::selectionIsProven(tree.markerString(editor, *range), target);
}

// Prefers text that is not empty from either source. Failing that, it returns the plain answer, so
// an empty string means that nothing is selected and an absent value that the selection could not
// be read.
std::optional<QString> selectedText(Tree& tree, AxElement editor)
{
    const auto plain = tree.string(editor, kSelectedText);
    if (plain && !plain->isEmpty())
        return plain;
    const auto range = tree.ax.attribute(editor, kSelectedMarkerRange);
    if (range && !range->is_null())
        if (const auto marked = tree.markerString(editor, *range); marked && !marked->isEmpty())
            return marked;
    return plain;
}

// Counts code points, not UTF-16 units: an emoji outside the basic plane has size() 2 but counts
// as 1 here.
qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

// Walks the text markers from the start of the editor and reads the text from the start to each
// one, until it equals the target. This works where the editor offers markers but no settable
// character range.
bool selectLeadingMarkerRange(Tree& tree, const QString& target, AxElement editor)
{
    const QString trimmed = trimmedLineBreaks(target);
    const qsizetype characters = characterCount(trimmed);
    // Each step below makes up to three calls into the mail program, so targets over 2000
    // characters are left to the keyboard route. An empty target would have nothing to compare.
    if (trimmed.isEmpty() || characters > 2000 || !tree.ax.isSettable(editor, kSelectedMarkerRange))
        return false;
    const auto whole = tree.ax.parameterizedAttribute(editor, kMarkerRangeForElement, axElementValue(editor));
    if (!whole)
        return false;
    const auto start =
        tree.ax.parameterizedAttribute(editor, QStringLiteral("AXStartTextMarkerForTextMarkerRange"), *whole);
    if (!start || start->is_null())
        return false;
    json current = *start;
    // The longest range so far that equals the target apart from line breaks at its ends.
    std::optional<json> best;
    auto select = [&](const json& range) { return tree.ax.setAttribute(editor, kSelectedMarkerRange, range); };
    // Markers need not advance by one character per step, so the walk gets spare steps: a target
    // of 10 characters allows 28.
    for (qsizetype step = 0; step < 2 * characters + 8; ++step) {
        const auto next = tree.ax.parameterizedAttribute(editor, QStringLiteral("AXNextTextMarkerForTextMarker"), current);
        if (!next || next->is_null())
            break;
        current = *next;
        const auto range = tree.ax.parameterizedAttribute(
            editor, QStringLiteral("AXTextMarkerRangeForUnorderedTextMarkers"), json::array({*start, current}));
        if (!range)
            continue;
        const auto text = tree.markerString(editor, *range);
        if (!text)
            continue;
        if (*text == target)
            return select(*range);
        // With target "Hi\n", the text "Hi" matches after trimming and is remembered. If the next
        // text is "Hi\n", it is exact and gets selected; if it is "Hi X", the remembered "Hi" is
        // used.
        if (trimmedLineBreaks(*text) == trimmed) {
            best = *range;
            continue;
        }
        if (best)
            return select(*best);
        // The text is already longer than the target without having matched, and further steps
        // only make it longer.
        if (characters < characterCount(*text))
            return false;
    }
    return best ? select(*best) : false;
}

void keyOrRefuse(quint16 code, quint64 flags)
{
    if (!Keystroke::postKey(code, flags))
        refuse(Cause::keyboardSelectionUnavailable);
}

// Last resort for selecting the target: moves the caret to the top and extends the selection with
// Shift and arrow keys. It returns only when the selected text is proven to be the target and
// otherwise throws with a cause.
void selectLeadingRangeWithKeyboard(Tree& tree, const QString& target, AxElement editor, AxElement window, AxElement app)
{
    if (!tree.focusedAndCurrent(editor, window, app))
        refuse(Cause::focusLost);
    if (!Keystroke::postCommandUpArrow())
        refuse(Cause::keyboardSelectionUnavailable);
    pause(50ms);
    // A first guess made from the target alone. The pass loop below reads the real selection and
    // extends it where these keys fell short.
    const VeskCompose::LineSelectionPlan plan = VeskCompose::lineSelectionPlan(target);
    for (int i = 0; i < plan.lineBreakCount; ++i)
        keyOrRefuse(Keystroke::downArrow, Keystroke::shift);
    if (plan.hasTrailingText)
        keyOrRefuse(Keystroke::rightArrow, Keystroke::shiftCommand);
    pause(80ms);
    std::optional<QString> previous;
    for (int pass = 0; pass < 64; ++pass) {
        if (!tree.focusedAndCurrent(editor, window, app))
            refuse(Cause::focusLost);
        // An unreadable selection ends the attempt, since further keys would be posted blindly.
        const auto selected = selectedText(tree, editor);
        if (!selected)
            refuse(Cause::selectionReadbackMismatch);
        if (VeskCompose::selectionIsProven(selected, target))
            return;
        // The last key changed nothing, so another would not help either. The first pass has no
        // previous text and cannot stop here.
        if (previous == selected)
            refuse(Cause::selectionReadbackMismatch);
        previous = selected;
        // Corrections only extend to the right. Without a step that leads to the target, for
        // instance when no extension fits, the attempt ends.
        const auto step = VeskCompose::selectionCorrection(*selected, target);
        if (!step)
            refuse(Cause::selectionReadbackMismatch);
        keyOrRefuse(Keystroke::rightArrow,
                    *step == VeskCompose::SelectionStep::extendByCharacter ? Keystroke::shift : Keystroke::shiftCommand);
        pause(50ms);
    }
    refuse(Cause::selectionReadbackMismatch);
}

} // namespace

// Replaces the first part of the body and leaves the rest. With "Hello\nBye" and a length of 5,
// the target is "Hello" and the tail "\nBye"; with a length of 9 the tail is empty and the whole
// body is pasted over instead.
void replaceLeadingRange(const QUuid& token, const QString& expectedBody, qsizetype replaceableLength,
                         const QString& replacement, const std::optional<QString>& richReplacement)
{
    Tree tree;
    withRecord(tree, token, [&](const WindowRecord& r, AxElement app) {
        const auto editorFound = tree.messageBody(r.window);
        if (!editorFound)
            fail(Kind::contextUnavailable);
        const AxElement editor = *editorFound;
        if (tree.readBody(r.window, app).first != expectedBody)
            fail(Kind::draftChanged);
        // Lengths are UTF-16 units of expectedBody. The check comes after the comparison with the
        // live body, so a stale draft is reported as changed rather than as out of bounds.
        if (replaceableLength < 1 || replaceableLength > expectedBody.size())
            refuse(Cause::spanOutOfBounds);
        const QString target = expectedBody.left(replaceableLength);
        const QString tail = expectedBody.mid(replaceableLength);
        const bool ranged = !tail.isEmpty();

        // The selection the user had is put back on any failure before the paste is posted.
        std::optional<SelectionSnapshot> saved;
        bool selectionChanged = false;
        bool pasted = false;
        // Declared before the clipboard guard and so destroyed after it: on failure the clipboard
        // comes back first, then the selection. After the paste the saved range would no longer
        // fit the text, so it is left alone.
        ScopeExit putSelectionBack([&] {
            if (selectionChanged && !pasted)
                tree.restoreSelection(saved, editor, r.window, app);
        });
        if (ranged) {
            if (!tree.isCurrent(r.window, app))
                fail(Kind::draftChanged);
            if (!tree.ax.setAttribute(editor, kFocused, true))
                refuse(Cause::focusUnavailable);
            pause(60ms);
            tree.requireFocusedAndCurrent(editor, r.window, app);
            // Read once the editor has the focus and before the first attempt to select, so it
            // holds the user's selection and not one made here.
            saved = tree.selectionSnapshot(editor);
            // Set even when nothing could be saved; restoreSelection() then collapses the
            // selection instead.
            selectionChanged = true;
            // The two attribute routes count only once the selection has been read back, because
            // an accepted value may still select something else. If both fail, the keyboard route
            // follows, which does its own proof.
            const bool selected = (setSelectedTextRange(tree, replaceableLength, editor) && selectionHolds(tree, target, editor))
                                  || (selectLeadingMarkerRange(tree, target, editor) && selectionHolds(tree, target, editor));
            if (!selected)
                selectLeadingRangeWithKeyboard(tree, target, editor, r.window, app);
        }

        ClipboardGuard clipboard(tree.pasteboard);
        if (ranged) {
            tree.requireFocusedAndCurrent(editor, r.window, app);
            tree.stage(replacement, richReplacement);
            // The paste replaces whatever is selected at that moment, so the selection is proven
            // once more after the clipboard is filled and right before the key is posted.
            if (!tree.focusedAndCurrent(editor, r.window, app) || !selectionHolds(tree, target, editor))
                fail(Kind::draftChanged);
            if (!Keystroke::postCmdV())
                fail(Kind::pasteFailed);
            pasted = true; // the selection now holds the pasted text
            pause(300ms);
        } else {
            tree.pasteBody(replacement, richReplacement, r.window, app);
        }
        // The tail is handed over apart from the replacement, so the check covers the untouched
        // rest of the body as well as the new text.
        const bool verified = tree.readBack(r.window, app, [&](const QString& text) {
            return ComposeRangedWrite::isVerified(text, replacement, tail);
        });
        clipboard.restore();
        if (!verified)
            fail(Kind::pasteFailed);
    });
}

// Inserts the prefix at the top of the focused reply. It takes its own snapshot and uses up the
// token itself, so the caller holds none. The guard puts the clipboard back on each way out after
// it is created.
void prependToFrontmostReply(const QString& expectedSubject, const QString& prefix)
{
    const Snapshot snap = snapshotFrontmost();
    Tree tree;
    const auto found = record(snap.token);
    if (!found)
        fail(Kind::contextUnavailable);
    ScopeExit consume([&] { removeRecord(snap.token); });
    // Checked before the editor is focused, so a reply to another message is not written to.
    if (!replySubjectMatches(expectedSubject, snap.subject))
        fail(Kind::contextUnavailable);
    const AxElement app = tree.verifiedComposeApplication(*found);
    const AxElement window = found->window;
    const QString before = tree.readBody(window, app).first;
    if (before != snap.body)
        fail(Kind::draftChanged);
    ClipboardGuard clipboard(tree.pasteboard);
    const AxElement editor = tree.editorOf(window, app);
    tree.focusForPaste(editor, window, app);
    tree.stage(prefix, std::nullopt);
    tree.requireFocusedAndCurrent(editor, window, app);
    // Moves the caret to the start and drops any selection, so the paste inserts there instead of
    // replacing text the user had selected.
    if (!Keystroke::postCommandUpArrow())
        fail(Kind::pasteFailed);
    pause(60ms);
    tree.requireFocusedAndCurrent(editor, window, app);
    if (!Keystroke::postCmdV())
        fail(Kind::pasteFailed);
    pause(300ms);
    // A single read without retries; a BridgeError from it goes straight to the caller.
    const QString after = tree.readBody(window, app).first;
    // The former body is passed as the tail, so it is expected to follow the prefix.
    if (!ComposeRangedWrite::isVerified(after, prefix, before))
        fail(Kind::pasteFailed);
}

// A passive read: it posts no keys, moves no focus, leaves the clipboard alone and stores no
// record. Each failed step gives nullopt instead of an error, and so does a body that only the
// clipboard could supply. An empty body that can be read gives an empty string.
std::optional<QString> frontmostReplyBody(const QString& expectedSubject)
{
    if (!AxTrust::shared()->trusted(false))
        return std::nullopt;
    Tree tree;
    const auto app = tree.ax.mailApplication();
    if (!app)
        return std::nullopt;
    const auto window = tree.element(*app, kFocusedWindow);
    if (!window)
        return std::nullopt;
    const auto headers = tree.composeHeaders(*window);
    if (!headers || !replySubjectMatches(expectedSubject, headers->subject))
        return std::nullopt;
    const auto editor = tree.messageBody(*window);
    if (!editor)
        return std::nullopt;
    const auto text = tree.markerBody(*editor);
    return text ? std::optional(trimmedLineBreaks(*text)) : std::nullopt;
}

// Goes through record(), so an expired token is pruned and gives false.
bool hasRecord(const QUuid& token) { return record(token).has_value(); }

// A write already under way works on its own copy of the record and carries on; later uses of the
// tokens fail.
void forgetAllRecords()
{
    std::lock_guard lock(recordsLock);
    records().clear();
}

} // namespace quorvane::ComposeEditorBridge
