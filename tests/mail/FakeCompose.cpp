/*
 * Simulates a mail program in memory so the bridge can be driven without a real one. Elements are
 * numbered nodes in m_nodes, with 1 as the application, and each FakeWindow holds the numbers of
 * its own parts. Attribute calls, key presses and the clipboard work on the same nodes, focus and
 * selection, so text pasted by a key shows in the next attribute read. There is one selection for
 * all windows, counted in UTF-16 units. A key edits text only while the focused element is the
 * editor of the focused window.
 */
#include "FakeCompose.h"

#include <Qt>

namespace quorvane::test {

using nlohmann::json;

namespace {
json text(const QString& s) { return s.toStdString(); }
json elementList(const QList<AxElement>& list)
{
    // Starting from an explicit array makes an empty list answer [] instead of null, which
    // attribute() uses for "no value".
    json out = json::array();
    for (AxElement e : list)
        out.push_back(axElementValue(e));
    return out;
}
// A marker is a plain text offset wrapped in an object, such as {"textMarker": 3}. Other shapes
// give nullopt.
std::optional<int> marker(const json& v)
{
    if (!v.is_object() || !v.contains("textMarker"))
        return std::nullopt;
    return v["textMarker"].get<int>();
}
std::optional<std::pair<int, int>> markerRange(const json& v)
{
    if (!v.is_object() || !v.contains("textMarkerRange"))
        return std::nullopt;
    const int a = v["textMarkerRange"][0].get<int>(), b = v["textMarkerRange"][1].get<int>();
    // Sorting the ends lets callers subtract first from second without a negative length: [7, 3]
    // comes back as (3, 7).
    return std::make_pair(std::min(a, b), std::max(a, b));
}
json markerRangeJson(int a, int b) { return {{"textMarkerRange", {a, b}}}; }
} // namespace

// The application must be element 1, because mailApplication() and attribute() use that number
// directly; m_next starts at 2 and so never reuses it.
FakeCompose::FakeCompose() { m_nodes.insert(1, Node{QStringLiteral("AXApplication"), {}, {}, 0, {}, {}}); }

AxElement FakeCompose::add(const QString& role, AxElement parent, const QString& identifier)
{
    const AxElement id = m_next++;
    m_nodes.insert(id, Node{role, {}, identifier, parent, {}, {}});
    // Children are appended in creation order, which is the order AXChildren reports. Parent 0
    // means none; any other parent must already be in m_nodes.
    if (parent)
        m_nodes[parent].children << id;
    return id;
}

// The returned reference points into m_windows, so use it before the next addWindow call, which
// prepends to that list.
FakeWindow& FakeCompose::addWindow(const QString& subject, const QString& body, const QString& from, const QString& to,
                                   const QString& sessionID)
{
    FakeWindow w;
    w.id = add(QStringLiteral("AXWindow"), 0);
    // The parent is set afterwards so that add() does not list the window among the application's
    // children. Windows are found through AXWindows, while AXParent still leads back to the
    // application.
    m_nodes[w.id].parent = 1;
    w.fromPopup = add(QStringLiteral("AXPopUpButton"), w.id, QStringLiteral("popup_from"));
    w.toField = add(QStringLiteral("AXTextField"), w.id, QStringLiteral("Mail.toField"));
    w.ccField = add(QStringLiteral("AXTextField"), w.id, QStringLiteral("Mail.ccField"));
    w.bccField = add(QStringLiteral("AXTextField"), w.id, QStringLiteral("Mail.bccField"));
    w.subjectField = add(QStringLiteral("AXTextField"), w.id, QStringLiteral("Mail.subjectField"));
    w.editor = add(QStringLiteral("AXTextArea"), w.id);
    w.sidebar = add(QStringLiteral("AXGroup"), w.id);
    // Without a session ID the anchor stays 0 and the sidebar has no children.
    if (!sessionID.isEmpty())
        w.anchor = add(QStringLiteral("AXGroup"), w.sidebar, QStringLiteral("Quorvane.compose.session.") + sessionID);
    // The new window is main by default, so clearing the flag on the others leaves a single main
    // window.
    for (FakeWindow& other : m_windows)
        other.main = false;
    m_windows.prepend(w);
    setValue(w.fromPopup, from);
    setValue(w.toField, to);
    setValue(w.subjectField, subject);
    setValue(w.editor, body);
    m_focusedWindow = w.id;
    m_focused = w.editor;
    // The selection is shared, so the caret goes back to the start for the new body; an offset
    // from the previous window could lie past its end.
    m_selection = {0, 0};
    return m_windows.first();
}

void FakeCompose::setValue(AxElement element, const QString& value)
{
    m_nodes[element].value = value;
    // To, Cc and Bcc match here and get their address tokens rebuilt. The subject also ends in
    // "Field" but is plain text, so it is excluded.
    if (m_nodes[element].identifier.endsWith(QLatin1String("Field"))
        && m_nodes[element].identifier != QLatin1String("Mail.subjectField"))
        retoken(element);
}

QString FakeCompose::value(AxElement element) const { return m_nodes.value(element).value; }

void FakeCompose::retoken(AxElement field)
{
    // Old tokens leave m_nodes before new ones are made, so a token number kept from before the
    // change answers nullopt in attribute().
    for (AxElement old : m_nodes[field].children)
        m_nodes.remove(old);
    m_nodes[field].children.clear();
    for (const QString& address : m_nodes[field].value.split(u',', Qt::SkipEmptyParts)) {
        const AxElement token = add(QStringLiteral("AXStaticText"), field);
        m_nodes[token].subrole = QStringLiteral("AXTextAttachment");
        m_nodes[token].value = address.trimmed();
    }
}

// Matches the window element itself, not the fields inside it; nullptr for anything else.
FakeWindow* FakeCompose::windowOf(AxElement element)
{
    for (FakeWindow& w : m_windows)
        if (w.id == element)
            return &w;
    return nullptr;
}

bool FakeCompose::isEditor(AxElement element) const
{
    for (const FakeWindow& w : m_windows)
        if (w.editor == element)
            return true;
    return false;
}

std::optional<AxElement> FakeCompose::mailApplication() { return running ? std::optional<AxElement>(1) : std::nullopt; }

// Two kinds of "nothing" are kept apart: nullopt means the program is not running or the element
// is gone, JSON null means the element exists but has no such value.
std::optional<json> FakeCompose::attribute(AxElement element, const QString& name)
{
    if (!running || !m_nodes.contains(element))
        return std::nullopt;
    const Node& n = m_nodes[element];
    if (element == 1) {
        if (name == QLatin1String("AXWindows")) {
            QList<AxElement> ids;
            // Front window first, since addWindow prepends.
            for (const FakeWindow& w : m_windows)
                ids << w.id;
            return elementList(ids);
        }
        if (name == QLatin1String("AXFocusedWindow"))
            return m_focusedWindow ? axElementValue(m_focusedWindow) : json(nullptr);
        if (name == QLatin1String("AXFocusedUIElement"))
            return m_focused ? axElementValue(m_focused) : json(nullptr);
    }
    if (name == QLatin1String("AXRole"))
        return text(n.role);
    if (name == QLatin1String("AXSubrole"))
        return n.subrole.isEmpty() ? json(nullptr) : text(n.subrole);
    if (name == QLatin1String("AXIdentifier"))
        return n.identifier.isEmpty() ? json(nullptr) : text(n.identifier);
    if (name == QLatin1String("AXChildren"))
        return elementList(n.children);
    if (name == QLatin1String("AXParent"))
        return n.parent ? axElementValue(n.parent) : json(nullptr);
    // The title is read from the subject field on every call, so changing the subject renames the
    // window.
    if (FakeWindow* w = windowOf(element)) {
        if (name == QLatin1String("AXTitle"))
            return text(value(w->subjectField));
        if (name == QLatin1String("AXMain"))
            return w->main;
        if (name == QLatin1String("AXMinimized"))
            return w->minimized;
    }
    // Answers for every node, so an element without a value gives an empty string, not null.
    if (name == QLatin1String("AXValue"))
        return text(n.value);
    if (isEditor(element)) {
        // Any window's editor reports the same shared selection, applied to its own text.
        const auto [start, length] = m_selection;
        if (name == QLatin1String("AXSelectedText"))
            return selectedTextReadable ? text(n.value.mid(start, length)) : json(nullptr);
        if (name == QLatin1String("AXSelectedTextRange"))
            return json{{"location", start}, {"length", length}};
        if (name == QLatin1String("AXSelectedTextMarkerRange"))
            return markerRangeJson(start, start + length);
    }
    return json(nullptr);
}

bool FakeCompose::isSettable(AxElement element, const QString& name)
{
    if (!running || !m_nodes.contains(element))
        return false;
    // Decided before the knobs: an editor claims to accept focus even when focusSettable is false,
    // and only setAttribute() then refuses.
    if (name == QLatin1String("AXFocused"))
        return isEditor(element) || m_nodes[element].role == QLatin1String("AXTextField");
    if (windowOf(element))
        return name == QLatin1String("AXMain") || name == QLatin1String("AXMinimized");
    if (!isEditor(element))
        return name == QLatin1String("AXValue") && m_nodes[element].role == QLatin1String("AXTextField");
    if (name == QLatin1String("AXSelectedTextRange"))
        return rangeSettable;
    if (name == QLatin1String("AXSelectedTextMarkerRange"))
        return markersSettable;
    return name == QLatin1String("AXValue");
}

bool FakeCompose::setAttribute(AxElement element, const QString& name, const json& v)
{
    if (!isSettable(element, name))
        return false;
    if (name == QLatin1String("AXFocused")) {
        if (isEditor(element) && !focusSettable)
            return false;
        // Setting false succeeds but moves nothing. Focus changes here leave m_focusedWindow
        // alone, and post() needs both to agree.
        if (v.get<bool>())
            m_focused = element;
        return true;
    }
    if (name == QLatin1String("AXSelectedTextRange")) {
        const int start = v["location"].get<int>(), length = v["length"].get<int>();
        // The end may equal the text size: in ten characters, location 8 with length 2 is accepted
        // and length 3 is refused.
        if (start < 0 || start + length > value(element).size())
            return false;
        m_selection = {start, length};
        return true;
    }
    if (name == QLatin1String("AXSelectedTextMarkerRange")) {
        const auto r = markerRange(v);
        if (!r || r->second > value(element).size())
            return false;
        // Marker ranges hold two ends but the selection holds start and length, so [3, 7] is
        // stored as {3, 4}.
        m_selection = {r->first, r->second - r->first};
        return true;
    }
    if (name == QLatin1String("AXValue") && v.is_string()) {
        setValue(element, QString::fromStdString(v.get<std::string>()));
        return true;
    }
    return false;
}

QStringList FakeCompose::parameterizedAttributeNames(AxElement element)
{
    if (!running || !isEditor(element))
        return {};
    // The marker calls chain: the element's range leads to its text or its start marker, stepping
    // gives later markers, and two markers make a new range.
    return {QStringLiteral("AXReplaceRangeWithText"), QStringLiteral("AXTextMarkerRangeForUIElement"),
            QStringLiteral("AXStringForTextMarkerRange"), QStringLiteral("AXStartTextMarkerForTextMarkerRange"),
            QStringLiteral("AXNextTextMarkerForTextMarker"), QStringLiteral("AXTextMarkerRangeForUnorderedTextMarkers")};
}

std::optional<json> FakeCompose::parameterizedAttribute(AxElement element, const QString& name, const json& p)
{
    if (!running || !isEditor(element))
        return std::nullopt;
    const QString t = value(element);
    if (name == QLatin1String("AXTextMarkerRangeForUIElement"))
        return markerBodyReadable ? std::optional(markerRangeJson(0, int(t.size()))) : std::nullopt;
    if (name == QLatin1String("AXStringForTextMarkerRange")) {
        // The hook may change the body, so the text is read again below and the range checked
        // against the new size. A range ending at 10 fails if the hook cut the body to 6.
        if (beforeBodyRead)
            beforeBodyRead();
        const QString t = value(element);
        const auto r = markerRange(p);
        if (!r || r->second > t.size())
            return std::nullopt;
        return text(t.mid(r->first, r->second - r->first));
    }
    if (name == QLatin1String("AXStartTextMarkerForTextMarkerRange")) {
        const auto r = markerRange(p);
        return r ? std::optional(json{{"textMarker", r->first}}) : std::nullopt;
    }
    if (name == QLatin1String("AXNextTextMarkerForTextMarker")) {
        const auto m = marker(p);
        if (!m || *m >= t.size())
            return json(nullptr);
        // Steps over a surrogate pair as one character: in "a👍b", marker 1 leads to 3.
        return json{{"textMarker", *m + (t[*m].isHighSurrogate() ? 2 : 1)}};
    }
    if (name == QLatin1String("AXTextMarkerRangeForUnorderedTextMarkers")) {
        // The parameter must be an array of two valid markers, in either order; both are
        // dereferenced directly.
        const auto a = marker(p[0]), b = marker(p[1]);
        return markerRangeJson(std::min(*a, *b), std::max(*a, *b));
    }
    return std::nullopt;
}

std::pair<int, bool> FakeCompose::lineEnd(const QString& t, int from) const
{
    int end = from;
    while (end < t.size() && t[end] != u'\n' && t[end] != u'\r')
        ++end;
    // With wrapWidth 5, "abcdefgh" from 0 stops at 5 as wrapped; from 5 only three characters
    // remain, so it ends at 8, not wrapped.
    if (wrapWidth <= 0 || end - from <= wrapWidth)
        return {end, false};
    end = from + wrapWidth;
    // Moves past the second half of a surrogate pair so a wrap never splits a character.
    if (end < t.size() && t[end].isLowSurrogate())
        ++end;
    return {end, true};
}

namespace {
// One step over a line break (CR LF counts as one) or a character.
int stepOver(const QString& t, int at)
{
    if (at >= t.size())
        return at;
    if (t[at] == u'\r' && at + 1 < t.size() && t[at + 1] == u'\n')
        return at + 2;
    return at + (t[at].isHighSurrogate() ? 2 : 1);
}
} // namespace

bool FakeCompose::post(int key, int modifiers)
{
    // Recorded before any refusal, so keys() also lists presses that failed.
    m_keys.append({key, modifiers});
    if (failingKeys.contains(std::make_pair(key, modifiers)) || !running || !frontmost)
        return false;
    FakeWindow* w = windowOf(m_focusedWindow);
    if (w && m_focused == w->editor) {
        const QString t = value(w->editor);
        // These are references into m_selection: assigning length below changes the selection
        // itself, while end keeps its old value.
        auto& [start, length] = m_selection;
        const int end = start + length;
        const bool ctrl = modifiers & Qt::ControlModifier, shift = modifiers & Qt::ShiftModifier;
        if (ctrl && key == Qt::Key_A) {
            m_selection = {0, int(t.size())};
        } else if (ctrl && key == Qt::Key_C) {
            // A failed copy leaves the old clipboard in place, yet the key press still reports
            // success.
            if (copyWorks) {
                PasteboardItem item;
                if (richBody)
                    item.values.append({Pasteboard::htmlType, richBody->toUtf8()});
                item.values.append({Pasteboard::plainTextType, t.mid(start, length).toUtf8()});
                m_clipboard = {item};
            }
        } else if (ctrl && key == Qt::Key_V) {
            if (pasteLands && string()) {
                const QString pasted = *string();
                for (const auto& [type, data] : m_clipboard.value(0).values)
                    if (type == Pasteboard::htmlType)
                        lastPastedHtml = QString::fromUtf8(data);
                // In "Hello" with {1, 3} selected, pasting "XY" gives "HXYo" and the next line
                // puts the caret at 3. The text must be built first, since start changes with
                // m_selection.
                m_nodes[w->editor].value = t.left(start) + pasted + t.mid(end);
                m_selection = {start + int(pasted.size()), 0};
            }
        } else if (ctrl && key == Qt::Key_Home) {
            m_selection = {0, 0};
        } else if (shift && key == Qt::Key_Down) {
            const auto [stop, wrapped] = lineEnd(t, end);
            // An unwrapped line also takes its break: "ab\r\ncd" from 0 stops at 2 and selects 4.
            // A wrapped stop has no break to step over.
            length = (wrapped ? stop : stepOver(t, stop)) - start;
        } else if (shift && key == Qt::Key_End) {
            // Stops before the line break, so repeating it there adds nothing.
            length = lineEnd(t, end).first - start;
        } else if (shift && key == Qt::Key_Right) {
            length = stepOver(t, end) - start;
        } else if (!modifiers && key == Qt::Key_Right) {
            m_selection = {end, 0};
        }
    }
    // Runs once the key has taken effect, and also for keys that changed nothing, but not for
    // refused ones.
    if (afterKey)
        afterKey(key, modifiers);
    return true;
}

std::optional<QString> FakeCompose::string()
{
    // Only the first item counts; an empty clipboard yields a default item and so nullopt.
    for (const auto& [type, data] : m_clipboard.value(0).values)
        if (type == Pasteboard::plainTextType)
            return QString::fromUtf8(data);
    return std::nullopt;
}

} // namespace quorvane::test
