/*
 * Presents the program's widgets as a tree of numbered accessibility elements that clients read,
 * change and act on by attribute and action names. A number leads to a Ref for the application, a
 * widget, one address of a recipient field, or an item reached through Qt's accessibility
 * interfaces. Numbers are handed out while the tree is walked, and a request resolves its number
 * afresh, so a vanished target gives an error or an empty answer. The lists of names decide what
 * an element supports, and the reading, writing and acting methods consult them before they do
 * anything. Editor text goes through one adapter, with ranges checked by the ax functions.
 */
#include "mailhost/ui/AxTree.h"

#include "mailhost/mime/MessageWriter.h"
#include "mailhost/ui/AxText.h"
#include "mailhost/ui/WindowRegistry.h"

#include <QAbstractButton>
#include <QAccessibleActionInterface>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

namespace quorvane::mailhost {

using nlohmann::json;

json axElement(quint64 id) { return json{{"element", id}}; }

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kIdentifier = QStringLiteral("AXIdentifier");
const QString kTitle = QStringLiteral("AXTitle");
const QString kValue = QStringLiteral("AXValue");
const QString kChildren = QStringLiteral("AXChildren");
const QString kParent = QStringLiteral("AXParent");
const QString kFocused = QStringLiteral("AXFocused");
const QString kEnabled = QStringLiteral("AXEnabled");
const QString kWindow = QStringLiteral("AXWindow");
const QString kSelectedText = QStringLiteral("AXSelectedText");
const QString kSelectedRange = QStringLiteral("AXSelectedTextRange");
const QString kSelectedMarkerRange = QStringLiteral("AXSelectedTextMarkerRange");
const QString kCharacters = QStringLiteral("AXNumberOfCharacters");

// Needs the class as well as the identifier: tokensOf(), tokenValue() and resolve() cast such a
// field to QLineEdit and use the result without a test.
bool isRecipientField(const QWidget* w)
{
    const QString id = w->property("axIdentifier").toString();
    return qobject_cast<const QLineEdit*>(w)
           && (id == QLatin1String("Mail.toField") || id == QLatin1String("Mail.ccField")
               || id == QLatin1String("Mail.bccField"));
}

// From this size on, an edit takes care to be laid out once.
constexpr qsizetype kLargeEdit = 64 * 1024;

// Qt lays out a run without a break opportunity in time that grows with the square of
// its length when it wraps at word boundaries (each line looks for the run's end before
// it breaks anywhere). A text with a run longer than this wraps anywhere instead; for
// such a run (an encoded blob, a long link) that is where the lines break anyway.
constexpr qsizetype kLongestUnbreakableRun = 4096;

// Whether the text made of these parts, in order, has a run of that length without
// white space.
bool hasLongUnbreakableRun(QStringView head, QStringView middle, QStringView tail)
{
    // The count runs on from one part to the next, so a run that only comes about at a seam is
    // found: 3000 units before the edit and 2000 inserted ones, without white space, are one run
    // of 5000. A run of exactly 4096 still passes.
    qsizetype run = 0;
    for (QStringView part : {head, middle, tail}) {
        for (QChar c : part) {
            if (c.isSpace())
                run = 0;
            else if (++run > kLongestUnbreakableRun)
                return true;
        }
    }
    return false;
}

// Uniform text access to the three editor kinds, positions in UTF-16 units.
struct TextAccess {
    QWidget* w = nullptr;
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    // At most one of the casts succeeds, and none does for other widgets. Check valid() before
    // reading or editing text, since the methods fall back on plain when the other pointers are
    // null. document(), cursor(), setCursor() and the two wrap mode methods have no branch for a
    // line edit and need isArea().
    explicit TextAccess(QWidget* widget) : w(widget)
    {
        line = qobject_cast<QLineEdit*>(widget);
        rich = qobject_cast<QTextEdit*>(widget);
        plain = qobject_cast<QPlainTextEdit*>(widget);
    }
    bool valid() const { return line || rich || plain; }
    bool isArea() const { return rich || plain; }
    bool readOnly() const { return line ? line->isReadOnly() : rich ? rich->isReadOnly() : plain->isReadOnly(); }
    QTextDocument* document() const { return rich ? rich->document() : plain->document(); }
    QString text() const
    {
        if (line)
            return line->text();
        // One character per document position: paragraph and line separators read as
        // line feeds, everything else (non-breaking spaces too) as it is.
        QString t = document()->toRawText();
        for (QChar& c : t)
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
                c = u'\n';
        return t;
    }
    QTextCursor cursor() const { return rich ? rich->textCursor() : plain->textCursor(); }
    void setCursor(const QTextCursor& c) const
    {
        if (rich)
            rich->setTextCursor(c);
        else
            plain->setTextCursor(c);
    }
    // Start and length of the selection, or the caret position with length 0 when nothing is
    // selected. QLineEdit reports -1 as its selection start in that case, so the caret is asked
    // for separately. Which end the caret is at is not reported.
    std::pair<int, int> selection() const
    {
        if (line) {
            if (line->hasSelectedText())
                return {line->selectionStart(), int(line->selectedText().size())};
            return {line->cursorPosition(), 0};
        }
        const QTextCursor c = cursor();
        return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
    }
    // Expects a range inside the text; setAttribute() has it checked by the ax functions first.
    // The anchor goes to the start and the caret to the end of the range.
    void select(int start, int length) const
    {
        if (line) {
            if (length == 0)
                line->setCursorPosition(start);
            else
                line->setSelection(start, length);
            return;
        }
        QTextCursor c(document());
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        setCursor(c);
    }
    // Puts new text in place of `length` units from `start`, which must lie inside the text. It
    // edits through a selection instead of assigning the whole text, because setText() and
    // setPlainText() would clear the undo history.
    void replace(int start, int length, const QString& with) const
    {
        if (line) {
            // A length of 0 just places the caret, and insert() then adds the text there. The line
            // edit's validator and maximum length still apply to what is inserted.
            line->setSelection(start, length);
            line->insert(with);
            return;
        }
        // However long the new text, one layout pass of linear cost: the wrap mode suits
        // the result before it is laid out, a scroll bar that the text will need is there
        // from the start (its arrival would narrow the text and lay it all out again),
        // and the edit is one block (the cursor's x is not worked out a second time).
        QAbstractScrollArea* area = rich ? static_cast<QAbstractScrollArea*>(rich) : plain;
        const bool large = with.size() > kLargeEdit;
        const Qt::ScrollBarPolicy bars = area->verticalScrollBarPolicy();
        if (large && bars == Qt::ScrollBarAsNeeded)
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Taken before the edit, so that the wrap mode can be chosen for the text as it will be.
        // Replacing 4 units at position 3 of a text of 10 examines units 0 to 2, the new text, and
        // units 7 to 9.
        const QString before = text();
        const QTextOption::WrapMode wrap =
            hasLongUnbreakableRun(QStringView(before).left(start), with, QStringView(before).mid(start + length))
                ? QTextOption::WrapAnywhere
                : QTextOption::WrapAtWordBoundaryOrAnywhere;
        // A separate cursor leaves the visible one alone until the edit is finished; setCursor(c)
        // below then puts the caret behind the new text.
        QTextCursor c(document());
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        c.beginEditBlock();
        if (wrap != wrapMode()) {
            // Changing the mode lays out what is there: let that be only what stays.
            c.removeSelectedText();
            setWrapMode(wrap);
        }
        // Replaces the selection if it is still there. After the removal above the cursor has
        // none, and this is a plain insertion at the same place.
        c.insertText(with);
        // A long paragraph keeps what its layout worked out (the text's break and cluster
        // analysis, its glyphs: about 30 bytes a character). Without it Qt drops that
        // after the layout and after every paint, and works the whole paragraph out again
        // for each caret it draws: at a megabyte, longer than the layout itself, at every
        // paint and caret blink. A paragraph that is short again lets it go.
        QTextLayout* paragraph = c.block().layout();
        // The cursor now stands behind the new text, so the paragraph looked at is the one that
        // holds the end of the insertion. Both conditions are needed: a large text of many short
        // lines leaves a short last paragraph, which needs no cache.
        const bool keep = large && c.block().length() > kLargeEdit;
        if (keep)
            paragraph->setCacheEnabled(true);
        c.endEditBlock();
        setCursor(c);
        // The length is tested again because `keep` is also false for a small edit. Typing a word
        // into a paragraph of a megabyte must not cost it the cache that an earlier large edit
        // turned on.
        if (!keep && paragraph->cacheEnabled() && c.block().length() <= kLargeEdit)
            paragraph->setCacheEnabled(false); // freed at its next layout
        // Only a policy that was changed above is put back; an editor set to show its bar always
        // or not at all was left as it was.
        if (large && bars == Qt::ScrollBarAsNeeded)
            area->setVerticalScrollBarPolicy(bars);
    }
    QTextOption::WrapMode wrapMode() const { return rich ? rich->wordWrapMode() : plain->wordWrapMode(); }
    void setWrapMode(QTextOption::WrapMode mode) const
    {
        if (rich)
            rich->setWordWrapMode(mode);
        else
            plain->setWordWrapMode(mode);
    }
};

// The same shape that ax::rangeWithin() reads, so a client can send back a range it was given.
json rangeJson(int location, int length) { return {{"location", location}, {"length", length}}; }
// The inner pair holds two numbers and therefore becomes a JSON array. The outer one begins with a
// string and becomes a key with its value, so 3 and 8 give an object whose textMarkerRange is [3,
// 8].
json markerRangeJson(qsizetype a, qsizetype b) { return {{"textMarkerRange", {a, b}}}; }

// Widgets that appear as one element whatever child widgets Qt builds into them. children() stops
// at them, and exposedElementFor() maps their inner parts back to them, so a class added here
// changes both.
bool isLeaf(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractButton*>(w)
           || qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractItemView*>(w)
           || qobject_cast<const QProgressBar*>(w);
}

// A widget of a plug-in's sidebar whose content is not made of widgets (a Qt Quick view):
// its content is reached through Qt's accessibility interfaces instead.
bool showsAccessibleContent(const QWidget* w)
{
    // The search begins at the parent, so the sidebar container itself does not count as content.
    // It ends at the window, whose own name is still compared, and does not go on to the window's
    // owner.
    bool inSidebar = false;
    for (const QWidget* p = w->parentWidget(); p && !inSidebar; p = p->isWindow() ? nullptr : p->parentWidget())
        inSidebar = p->objectName() == QLatin1String("composeSidebar");
    if (!inSidebar)
        return false;
    // One child widget that is not a window is enough to keep to the widget tree, even if it is
    // hidden.
    for (const QObject* child : w->children())
        if (const auto* cw = qobject_cast<const QWidget*>(child); cw && !cw->isWindow())
            return false;
    return true;
}

// Maps Qt's roles to the names clients see, with a plain group for the rest. Check boxes and radio
// buttons share AXButton with push buttons, and accessibleAttribute() gives a title to whatever
// gets that name.
QString accessibleRoleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
        return QStringLiteral("AXButton");
    case QAccessible::StaticText:
        return QStringLiteral("AXStaticText");
    case QAccessible::ProgressBar:
    case QAccessible::Animation:
        return QStringLiteral("AXProgressIndicator");
    case QAccessible::Graphic:
        return QStringLiteral("AXImage");
    case QAccessible::EditableText:
        return QStringLiteral("AXTextField");
    default:
        return QStringLiteral("AXGroup");
    }
}

// Asks for the same press action that performAction() later runs. An item without an action
// interface is not pressable, so where this holds the interface is known to be there.
bool pressable(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

} // namespace

// The application has a fixed number and is entered at once, as it has no widget that elementFor()
// could register. Its null widget is the reason resolve() exempts this kind from the widget test.
AxTree::AxTree(WindowRegistry* windows, QObject* parent) : QObject(parent), m_windows(windows)
{
    m_refs.insert(kApplication, Ref{Ref::Kind::Application, nullptr, -1});
}

// Gives a widget its number on first request and the same one for as long as it lives. If m_next
// is 40, the new widget becomes 40 and the next new element 41. A null widget gives 0 and leaves
// no entry.
quint64 AxTree::elementFor(QWidget* widget)
{
    if (!widget)
        return 0;
    if (auto it = m_ids.constFind(widget); it != m_ids.constEnd())
        return *it;
    const quint64 id = m_next++;
    m_ids.insert(widget, id);
    m_refs.insert(id, Ref{Ref::Kind::Widget, widget, -1});
    // A later widget may be created at the same address, so the entry must go with this one, or
    // the new widget would inherit its number. The tokens made from its text go too. The captured
    // pointer serves as a key and is not dereferenced.
    connect(widget, &QObject::destroyed, this, [this, id, widget] {
        m_ids.remove(widget);
        m_refs.remove(id);
        if (auto t = m_tokens.find(id); t != m_tokens.end()) {
            for (quint64 token : t->ids)
                m_refs.remove(token);
            m_tokens.erase(t);
        }
    });
    return id;
}

// Returns the Ref while its target still exists, otherwise null, so a caller may use the widget of
// any kind but the application without a null test. The pointer leads into m_refs: copy the Ref
// before calling something that can add or remove entries, such as elementFor() or children().
const AxTree::Ref* AxTree::resolve(quint64 element) const
{
    auto it = m_refs.constFind(element);
    if (it == m_refs.constEnd())
        return nullptr;
    if (it->kind != Ref::Kind::Application && it->widget.isNull())
        return nullptr;
    if (it->kind == Ref::Kind::Accessible && !accessibleOf(*it))
        return nullptr;
    if (it->kind == Ref::Kind::Token) {
        // A token lives as long as the field shows the text it was made for.
        const auto owner = m_ids.constFind(it->widget.data());
        if (owner == m_ids.constEnd())
            return nullptr;
        const auto tokens = m_tokens.constFind(*owner);
        // The whole text is compared, so one typed character ends all tokens of the field at once,
        // even before tokensOf() has run again to replace them.
        if (tokens == m_tokens.constEnd() || !tokens->ids.contains(element)
            || tokens->text != qobject_cast<QLineEdit*>(it->widget.data())->text())
            return nullptr;
    }
    return &*it;
}

bool AxTree::exists(quint64 element) const { return resolve(element) != nullptr; }

QString AxTree::role(const Ref& ref) const
{
    if (ref.kind == Ref::Kind::Application)
        return QStringLiteral("AXApplication");
    if (ref.kind == Ref::Kind::Token)
        return QStringLiteral("AXStaticText");
    if (ref.kind == Ref::Kind::Accessible) {
        QAccessibleInterface* iface = accessibleOf(ref);
        return iface ? accessibleRoleName(iface->role()) : QStringLiteral("AXGroup");
    }
    // The window test comes first, so a top-level widget is an AXWindow whatever its class.
    QWidget* w = ref.widget;
    if (w->isWindow())
        return kWindow;
    if (qobject_cast<QLineEdit*>(w))
        return QStringLiteral("AXTextField");
    if (qobject_cast<QComboBox*>(w))
        return QStringLiteral("AXPopUpButton");
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return QStringLiteral("AXTextArea");
    if (qobject_cast<QAbstractButton*>(w))
        return QStringLiteral("AXButton");
    if (qobject_cast<QLabel*>(w))
        return QStringLiteral("AXStaticText");
    if (qobject_cast<QTreeView*>(w))
        return QStringLiteral("AXOutline");
    if (qobject_cast<QTableView*>(w))
        return QStringLiteral("AXTable");
    if (qobject_cast<QProgressBar*>(w))
        return QStringLiteral("AXProgressIndicator");
    if (qobject_cast<QToolBar*>(w))
        return QStringLiteral("AXToolbar");
    if (qobject_cast<QSplitter*>(w))
        return QStringLiteral("AXSplitGroup");
    return QStringLiteral("AXGroup");
}

// Gives one element for each address that parseAddressList() finds. The numbers stay the same
// while the text does, so a client that lists the children twice can compare them. A text without
// addresses leaves the list empty and is parsed again at the next call.
QList<quint64> AxTree::tokensOf(QWidget* field, quint64 fieldId)
{
    const QString text = qobject_cast<QLineEdit*>(field)->text();
    // Creates the field's entry on first use. The reference stays good to the end because nothing
    // below adds to m_tokens.
    Tokens& t = m_tokens[fieldId];
    if (t.text == text && !t.ids.isEmpty())
        return t.ids;
    // New text, new tokens: identities built from token ids change with every edit.
    for (quint64 old : t.ids)
        m_refs.remove(old);
    t.text = text;
    t.ids.clear();
    const auto addresses = parseAddressList(text);
    // A token stores its place in the list, not the address: the second of three addresses gets
    // index 1, and tokenValue() parses the text again to find it.
    for (int i = 0; i < addresses.size(); ++i) {
        const quint64 id = m_next++;
        m_refs.insert(id, Ref{Ref::Kind::Token, field, i});
        t.ids << id;
    }
    return t.ids;
}

QString AxTree::tokenValue(const Ref& ref) const
{
    const auto addresses = parseAddressList(qobject_cast<QLineEdit*>(ref.widget.data())->text());
    return ref.tokenIndex < addresses.size() ? addresses[ref.tokenIndex].display() : QString();
}

// Lists the elements directly below one, registering those that are new. `self` is the number of
// `ref`, under which the tokens of a recipient field are kept. parentOf() has to give the matching
// answer upwards, so a change to one needs a look at the other.
QList<quint64> AxTree::children(const Ref& ref, quint64 self)
{
    QList<quint64> out;
    if (ref.kind == Ref::Kind::Application) {
        for (QWidget* w : m_windows->frontToBack())
            out << elementFor(w);
        return out;
    }
    if (ref.kind == Ref::Kind::Token)
        return out;
    if (ref.kind == Ref::Kind::Accessible) {
        QAccessibleInterface* iface = accessibleOf(ref);
        return iface ? accessibleChildren(iface, ref.widget) : out;
    }
    QWidget* w = ref.widget;
    // The order of these tests matters. A recipient field is a line edit, which isLeaf() would
    // leave without children, so its tokens come first. The leaf test then precedes the sidebar
    // test, so that a button or label inside the sidebar stays a single element.
    if (isRecipientField(w))
        return tokensOf(w, self);
    if (isLeaf(w))
        return out;
    if (showsAccessibleContent(w)) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? accessibleChildren(iface, w) : out;
    }
    // Child windows are passed over because parentOf() places a window under the application.
    // isHidden() tells whether the widget itself was hidden, so children of a parent that is not
    // on screen are still listed.
    for (QObject* child : w->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (!cw || cw->isWindow() || cw->isHidden())
            continue;
        if (qobject_cast<QMenuBar*>(cw))
            continue;
        out << elementFor(cw);
    }
    return out;
}

// Looks the interface up anew each time instead of keeping a pointer, as Qt may delete it along
// with its object. What is found under the stored id must still belong to the object noted when
// the element was made; otherwise the element counts as gone.
QAccessibleInterface* AxTree::accessibleOf(const Ref& ref) const
{
    if (ref.kind != Ref::Kind::Accessible || ref.accessibleObject.isNull() || ref.widget.isNull())
        return nullptr;
    QAccessibleInterface* iface = QAccessible::accessibleInterface(ref.accessibleId);
    if (!iface || !iface->isValid() || iface->object() != ref.accessibleObject.data())
        return nullptr;
    return iface;
}

quint64 AxTree::elementForAccessible(QAccessibleInterface* iface, QWidget* owner)
{
    QObject* object = iface->object();
    // Content that turns out to be a widget gets its ordinary widget number, so it is one element
    // whichever way a client reaches it.
    if (auto* widget = qobject_cast<QWidget*>(object))
        return elementFor(widget);
    const QAccessible::Id aid = QAccessible::uniqueId(iface);
    // A number is used again only if it still resolves and stands for the same object. Otherwise
    // the old entry is removed and a new number given, so a client that kept the old one is told
    // that the element is gone instead of reaching a different item.
    if (auto it = m_accessibleIds.constFind(aid); it != m_accessibleIds.constEnd()) {
        const Ref* known = resolve(*it);
        if (known && known->accessibleObject == object)
            return *it;
        m_refs.remove(*it);
    }
    const quint64 id = m_next++;
    Ref ref{Ref::Kind::Accessible, owner, -1};
    ref.accessibleId = aid;
    ref.accessibleObject = object;
    m_refs.insert(id, ref);
    m_accessibleIds.insert(aid, id);
    return id;
}

// Skips children that Qt cannot supply or that are invisible. The owner is handed down unchanged:
// on every level it is the widget that hosts the content, not the direct parent.
QList<quint64> AxTree::accessibleChildren(QAccessibleInterface* iface, QWidget* owner)
{
    QList<quint64> out;
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || !child->isValid() || child->state().invisible)
            continue;
        out << elementForAccessible(child, owner);
    }
    return out;
}

AxResult AxTree::accessibleAttribute(const Ref& ref, quint64 element, const QString& name)
{
    QAccessibleInterface* iface = accessibleOf(ref);
    if (!iface)
        return AxResult::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
    const QAccessible::Role role = iface->role();
    // A null value in a successful result means that the attribute is supported but has nothing to
    // say here. A name the element does not have was already refused in attribute().
    if (name == kSubrole)
        return {nullptr};
    if (name == kIdentifier) {
        const QString id = iface->object() ? iface->object()->property("axIdentifier").toString() : QString();
        return {id.isEmpty() ? json(nullptr) : json(id.toStdString())};
    }
    if (name == kTitle) {
        if (accessibleRoleName(role) == QLatin1String("AXButton"))
            return {iface->text(QAccessible::Name).toStdString()};
        return {nullptr};
    }
    if (name == kValue) {
        // An item without a value, such as a piece of static text, answers with its name, so that
        // its words can still be read as AXValue.
        const QString value = iface->text(QAccessible::Value);
        return {(value.isEmpty() ? iface->text(QAccessible::Name) : value).toStdString()};
    }
    if (name == kEnabled) {
        // Qt Quick items report their own "enabled"; the interface's state may not follow it.
        const QVariant enabled = iface->object() ? iface->object()->property("enabled") : QVariant();
        // Either side can make the item disabled. An object without an "enabled" property, or no
        // object, leaves the decision to the interface's state.
        return {!iface->state().disabled && (!enabled.isValid() || enabled.toBool())};
    }
    if (name == kFocused)
        return {bool(iface->state().focused)};
    if (name == kWindow)
        return {axElement(elementFor(ref.widget->window()))};
    Q_UNUSED(element);
    return {nullptr};
}

// Gives the element that lists this one among its children, or null for the application, which is
// the root.
json AxTree::parentOf(const Ref& ref)
{
    if (ref.kind == Ref::Kind::Application)
        return nullptr;
    if (ref.kind == Ref::Kind::Accessible) {
        QAccessibleInterface* iface = accessibleOf(ref);
        QAccessibleInterface* parent = iface ? iface->parent() : nullptr;
        // Items at the top of hosted content have the hosting widget as their parent, just as
        // children() lists them directly below it. The same answer serves when the interface above
        // cannot be reached.
        if (!parent || parent->object() == ref.widget.data() || !parent->isValid())
            return axElement(elementFor(ref.widget));
        return axElement(elementForAccessible(parent, ref.widget));
    }
    if (ref.kind == Ref::Kind::Token)
        return axElement(elementFor(ref.widget));
    QWidget* w = ref.widget;
    if (w->isWindow())
        return axElement(kApplication);
    return axElement(elementFor(w->parentWidget()));
}

QWidget* AxTree::focusedWidget() const
{
    // The focus inside the window the user works in (its key window), also while
    // another program is in front.
    QWidget* main = m_windows->mainWindow();
    return main ? main->focusWidget() : nullptr;
}

quint64 AxTree::exposedElementFor(QWidget* widget)
{
    // Internal parts of an editor (viewports, inner line edits) stand for the editor.
    QList<QWidget*> chain;
    // The chain runs from the outermost widget inwards, so the outermost leaf wins: focus in the
    // line edit of an editable combo box is reported as the combo box. A widget with no leaf in
    // its chain stands for itself.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    for (QWidget* w : chain)
        if (isLeaf(w))
            return elementFor(w);
    return elementFor(widget);
}

// This list is also a gate: attribute() and isSettable() refuse a name that is missing from it. A
// new attribute therefore needs an entry here as well as a branch in attribute(). An element that
// no longer exists gives an empty list.
QStringList AxTree::attributeNames(quint64 element)
{
    const Ref* ref = resolve(element);
    if (!ref)
        return {};
    QStringList names = {kRole, kSubrole, kIdentifier, kTitle, kChildren, kParent};
    if (ref->kind == Ref::Kind::Application)
        return names << QStringLiteral("AXWindows") << QStringLiteral("AXFocusedWindow") << QStringLiteral("AXMainWindow")
                     << QStringLiteral("AXFocusedUIElement") << QStringLiteral("AXFrontmost");
    if (ref->kind == Ref::Kind::Token)
        return names << kValue;
    if (ref->kind == Ref::Kind::Accessible)
        return names << kValue << kEnabled << kFocused << kWindow;
    QWidget* w = ref->widget;
    names << kEnabled << kFocused << kWindow;
    if (w->isWindow())
        names << QStringLiteral("AXMain") << QStringLiteral("AXMinimized");
    TextAccess text(w);
    if (text.valid()) {
        names << kValue << kCharacters << kSelectedText << kSelectedRange;
        if (text.isArea())
            names << kSelectedMarkerRange;
    } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QProgressBar*>(w)) {
        names << kValue;
    }
    return names;
}

// Reads one attribute. Role, children and parent are answered first, in the same way for all
// kinds; after that each kind has its own branch, with plain widgets last.
AxResult AxTree::attribute(quint64 element, const QString& name)
{
    const Ref* ref = resolve(element);
    if (!ref)
        return AxResult::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
    if (!attributeNames(element).contains(name))
        return AxResult::fail(QStringLiteral("AttributeUnsupported"), QStringLiteral("No attribute %1.").arg(name));
    const Ref r = *ref; // children() may add references
    auto list = [](const QList<quint64>& ids) {
        json out = json::array();
        for (quint64 id : ids)
            out.push_back(axElement(id));
        return out;
    };
    if (name == kRole)
        return {role(r).toStdString()};
    if (name == kChildren)
        return {list(children(r, element))};
    if (name == kParent)
        return {parentOf(r)};
    if (r.kind == Ref::Kind::Application) {
        QWidget* main = m_windows->mainWindow();
        if (name == kSubrole || name == kIdentifier)
            return {nullptr};
        if (name == kTitle)
            return {QApplication::applicationDisplayName().toStdString()};
        if (name == QLatin1String("AXWindows"))
            return {list(children(r, element))};
        if (name == QLatin1String("AXFocusedWindow") || name == QLatin1String("AXMainWindow"))
            return {main ? axElement(elementFor(main)) : json(nullptr)};
        if (name == QLatin1String("AXFocusedUIElement")) {
            QWidget* f = focusedWidget();
            return {f ? axElement(exposedElementFor(f)) : json(nullptr)};
        }
        if (name == QLatin1String("AXFrontmost"))
            return {m_windows->isFrontmost()};
    }
    if (r.kind == Ref::Kind::Accessible)
        return accessibleAttribute(r, element, name);
    if (r.kind == Ref::Kind::Token) {
        if (name == kSubrole)
            return {"AXTextAttachment"};
        if (name == kValue)
            return {tokenValue(r).toStdString()};
        // What is left for a token is its identifier and its title, and it has neither.
        return {nullptr};
    }
    QWidget* w = r.widget;
    if (name == kSubrole)
        return {w->isWindow() ? json("AXStandardWindow") : json(nullptr)};
    if (name == kIdentifier) {
        const QString id = w->property("axIdentifier").toString();
        return {id.isEmpty() ? json(nullptr) : json(id.toStdString())};
    }
    if (name == kTitle) {
        if (w->isWindow())
            return {w->windowTitle().toStdString()};
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return {b->text().toStdString()};
        return {nullptr};
    }
    if (name == kEnabled)
        return {w->isEnabled()};
    // A window is focused only while it is the program's active one. Other widgets are measured
    // against the focus of the main window, which stays in place while another program is in
    // front. Comparing exposed elements lets an editor count as focused when one of its inner
    // parts holds the focus.
    if (name == kFocused) {
        if (w->isWindow())
            return {QApplication::activeWindow() == w};
        QWidget* f = focusedWidget();
        return {f != nullptr && exposedElementFor(f) == element};
    }
    if (name == kWindow)
        return {axElement(elementFor(w->window()))};
    if (name == QLatin1String("AXMain"))
        return {m_windows->mainWindow() == w};
    if (name == QLatin1String("AXMinimized"))
        return {w->isMinimized()};
    TextAccess text(w);
    if (text.valid()) {
        // The offsets of the selection index this very string, so mid() gives the selected text
        // with line feeds. QTextCursor::selectedText() would give paragraph separators instead.
        const QString t = text.text();
        const auto [start, length] = text.selection();
        if (name == kValue)
            return {t.toStdString()};
        // Counts UTF-16 units like the positions do, so a character outside the basic plane counts
        // as 2.
        if (name == kCharacters)
            return {t.size()};
        if (name == kSelectedText)
            return {t.mid(start, length).toStdString()};
        if (name == kSelectedRange)
            return {rangeJson(start, length)};
        // A marker is a plain offset: a selection of 5 units from position 3 reads as the markers
        // 3 and 8.
        if (name == kSelectedMarkerRange)
            return {markerRangeJson(start, start + length)};
    }
    if (name == kValue) {
        if (auto* c = qobject_cast<QComboBox*>(w))
            return {c->currentText().toStdString()};
        if (auto* l = qobject_cast<QLabel*>(w))
            return {l->text().toStdString()};
        if (auto* p = qobject_cast<QProgressBar*>(w))
            return {p->value()};
    }
    return {nullptr};
}

// Fails for an element that is gone or a name it does not have, and answers false for an attribute
// that exists but cannot be changed. setAttribute() turns that false into NotSettable.
AxResult AxTree::isSettable(quint64 element, const QString& name)
{
    const Ref* ref = resolve(element);
    if (!ref)
        return AxResult::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
    if (!attributeNames(element).contains(name))
        return AxResult::fail(QStringLiteral("AttributeUnsupported"), QStringLiteral("No attribute %1.").arg(name));
    if (ref->kind == Ref::Kind::Application)
        return {name == QLatin1String("AXFrontmost")};
    if (ref->kind == Ref::Kind::Token || ref->kind == Ref::Kind::Accessible)
        return {false};
    QWidget* w = ref->widget;
    if (name == kFocused)
        return {w->isWindow() ? false : (w->isEnabled() && w->focusPolicy() != Qt::NoFocus)};
    // attributeNames() lists these two for windows only, so no further test is needed.
    if (name == QLatin1String("AXMain") || name == QLatin1String("AXMinimized"))
        return {true};
    TextAccess text(w);
    if (text.valid() && (name == kValue || name == kSelectedText))
        return {!text.readOnly() && w->isEnabled()};
    // Selecting changes no text and is therefore allowed in read-only and disabled editors as
    // well.
    if (text.valid() && (name == kSelectedRange || name == kSelectedMarkerRange))
        return {true};
    if (name == kValue && qobject_cast<QComboBox*>(w))
        return {w->isEnabled()};
    return {false};
}

// isSettable() runs first and settles element, name and permission, so the branches below have
// only the value to check. A value of the wrong type or out of range is refused before anything
// changes.
AxResult AxTree::setAttribute(quint64 element, const QString& name, const json& value)
{
    const AxResult settable = isSettable(element, name);
    if (!settable.ok())
        return settable;
    if (!settable.value.get<bool>())
        return AxResult::fail(QStringLiteral("NotSettable"), QStringLiteral("%1 cannot be set here.").arg(name));
    const Ref* ref = resolve(element);
    auto illegal = [&] { return AxResult::fail(QStringLiteral("IllegalArgument"), QStringLiteral("Wrong value for %1.").arg(name)); };
    if (ref->kind == Ref::Kind::Application) {
        if (!value.is_boolean())
            return illegal();
        // False is accepted without effect, and so it is for AXMain below: a window gives up its
        // place only when another one takes it.
        if (value.get<bool>())
            m_windows->activate();
        return {true};
    }
    QWidget* w = ref->widget;
    if (name == kFocused) {
        if (!value.is_boolean())
            return illegal();
        if (value.get<bool>())
            w->setFocus(Qt::OtherFocusReason);
        else if (w->hasFocus())
            w->clearFocus();
        return {true};
    }
    if (name == QLatin1String("AXMain")) {
        if (!value.is_boolean())
            return illegal();
        if (value.get<bool>())
            m_windows->activate(w);
        return {true};
    }
    if (name == QLatin1String("AXMinimized")) {
        if (!value.is_boolean())
            return illegal();
        if (value.get<bool>())
            w->showMinimized();
        else
            w->showNormal();
        return {true};
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (!value.is_string())
            return illegal();
        const QString wanted = QString::fromStdString(value.get<std::string>());
        // The visible text is tried first. Failing that, the second entry of the list stored as
        // the item's data is compared without regard to case, and the first match ends the loop.
        // Without a match the selection stays as it is.
        int index = combo->findText(wanted);
        for (int i = 0; index < 0 && i < combo->count(); ++i)
            if (combo->itemData(i).toStringList().value(1).compare(wanted, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            return illegal();
        combo->setCurrentIndex(index);
        return {true};
    }
    // The names that remain were found settable only for an editor, since combo boxes have
    // returned above, so the adapter is valid here.
    TextAccess text(w);
    const int size = int(text.text().size());
    if (name == kValue || name == kSelectedText) {
        if (!value.is_string())
            return illegal();
        const QString with = QString::fromStdString(value.get<std::string>());
        if (name == kValue)
            text.replace(0, size, with);
        else {
            // With nothing selected the length is 0, and the text is inserted at the caret.
            const auto [start, length] = text.selection();
            text.replace(start, length, with);
        }
        return {true};
    }
    // One form carries a start and a length, the other two ends in either order; both arrive as a
    // span inside the text. The range from 3 to 8 is location 3 with length 5, or the markers 3
    // and 8.
    const auto range = name == kSelectedRange ? ax::rangeWithin(value, size) : ax::markerRangeWithin(value, size);
    if (!range)
        return illegal();
    text.select(int(range->start), int(range->length));
    return {true};
}

// Only editors have such attributes. Leaving the replacing one out for a read-only editor is what
// keeps parameterizedAttribute() from changing it, as there is no second test there.
QStringList AxTree::parameterizedAttributeNames(quint64 element)
{
    const Ref* ref = resolve(element);
    if (!ref || ref->kind != Ref::Kind::Widget)
        return {};
    TextAccess text(ref->widget);
    if (!text.valid())
        return {};
    QStringList names = {QStringLiteral("AXStringForRange")};
    if (!text.readOnly())
        names << QStringLiteral("AXReplaceRangeWithText");
    if (text.isArea())
        names << QStringLiteral("AXTextMarkerRangeForUIElement") << QStringLiteral("AXStringForTextMarkerRange")
              << QStringLiteral("AXStartTextMarkerForTextMarkerRange") << QStringLiteral("AXEndTextMarkerForTextMarkerRange")
              << QStringLiteral("AXNextTextMarkerForTextMarker") << QStringLiteral("AXPreviousTextMarkerForTextMarker")
              << QStringLiteral("AXTextMarkerRangeForUnorderedTextMarkers");
    return names;
}

AxResult AxTree::parameterizedAttribute(quint64 element, const QString& name, const json& parameter)
{
    const Ref* ref = resolve(element);
    if (!ref)
        return AxResult::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
    if (!parameterizedAttributeNames(element).contains(name))
        return AxResult::fail(QStringLiteral("AttributeUnsupported"), QStringLiteral("No attribute %1.").arg(name));
    TextAccess text(ref->widget);
    const QString t = text.text();
    const int size = int(t.size());
    auto illegal = [&] { return AxResult::fail(QStringLiteral("IllegalArgument"), QStringLiteral("Wrong parameter for %1.").arg(name)); };

    if (name == QLatin1String("AXStringForRange")) {
        const auto r = ax::rangeWithin(parameter, size);
        if (!r)
            return illegal();
        return {t.mid(r->start, r->length).toStdString()};
    }
    // Both keys are tested before they are read: on a constant object, operator[] requires that
    // the key exists.
    if (name == QLatin1String("AXReplaceRangeWithText")) {
        // {"range": {...}, "text": "..."}
        if (!parameter.is_object() || !parameter.contains("range") || !parameter.contains("text") || !parameter["text"].is_string())
            return illegal();
        const auto r = ax::rangeWithin(parameter["range"], size);
        if (!r)
            return illegal();
        text.replace(int(r->start), int(r->length), QString::fromStdString(parameter["text"].get<std::string>()));
        return {true};
    }
    // The element asked about must be the editor itself; the answer then spans its whole text.
    if (name == QLatin1String("AXTextMarkerRangeForUIElement")) {
        if (!parameter.is_object() || !parameter.contains("element") || !parameter["element"].is_number_unsigned()
            || parameter["element"].get<quint64>() != element)
            return illegal();
        return {markerRangeJson(0, size)};
    }
    if (name == QLatin1String("AXStringForTextMarkerRange")) {
        const auto r = ax::markerRangeWithin(parameter, size);
        if (!r)
            return illegal();
        return {t.mid(r->start, r->length).toStdString()};
    }
    if (name == QLatin1String("AXStartTextMarkerForTextMarkerRange") || name == QLatin1String("AXEndTextMarkerForTextMarkerRange")) {
        const auto r = ax::markerRangeWithin(parameter, size);
        if (!r)
            return illegal();
        // The range was put in order when it was read, so [8, 3] has its start marker at 3 and its
        // end marker at 8.
        const bool start = name.startsWith(QLatin1String("AXStart"));
        return {json{{"textMarker", start ? r->start : r->end()}}};
    }
    if (name == QLatin1String("AXNextTextMarkerForTextMarker") || name == QLatin1String("AXPreviousTextMarkerForTextMarker")) {
        const auto m = ax::markerWithin(parameter, size);
        if (!m)
            return illegal();
        // At either end of the text there is no further marker.
        const auto p = name.startsWith(QLatin1String("AXNext")) ? ax::nextMarker(t, *m) : ax::previousMarker(t, *m);
        return {p ? json{{"textMarker", *p}} : json(nullptr)};
    }
    if (name == QLatin1String("AXTextMarkerRangeForUnorderedTextMarkers")) {
        if (!parameter.is_array() || parameter.size() != 2)
            return illegal();
        const auto a = ax::markerWithin(parameter[0], size), b = ax::markerWithin(parameter[1], size);
        if (!a || !b)
            return illegal();
        return {markerRangeJson(std::min(*a, *b), std::max(*a, *b))};
    }
    // Each name in the list has its branch above; this answers for one that is added to the list
    // alone.
    return illegal();
}

// An element has one action at most, and none if it is a token, the application or gone. As in
// role(), being a window counts before the class of the widget.
QStringList AxTree::actionNames(quint64 element)
{
    const Ref* ref = resolve(element);
    if (ref && ref->kind == Ref::Kind::Accessible) {
        QAccessibleInterface* iface = accessibleOf(*ref);
        return iface && pressable(iface) ? QStringList{QStringLiteral("AXPress")} : QStringList{};
    }
    if (!ref || ref->kind != Ref::Kind::Widget)
        return {};
    if (ref->widget->isWindow())
        return {QStringLiteral("AXRaise")};
    if (qobject_cast<QAbstractButton*>(ref->widget.data()))
        return {QStringLiteral("AXPress")};
    return {};
}

AxResult AxTree::performAction(quint64 element, const QString& action)
{
    const Ref* ref = resolve(element);
    if (!ref)
        return AxResult::fail(QStringLiteral("InvalidElement"), QStringLiteral("The element no longer exists."));
    if (!actionNames(element).contains(action))
        return AxResult::fail(QStringLiteral("ActionUnsupported"), QStringLiteral("No action %1.").arg(action));
    if (ref->kind == Ref::Kind::Accessible) {
        // The interface is fetched again by its id. Its action interface needs no null test,
        // because actionNames() has just found the press action there.
        if (QAccessibleInterface* iface = accessibleOf(*ref))
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return {true};
    }
    // A click runs the slots connected to it before it returns, and those may close a window or
    // delete the button. Nothing after it should use the widget or the Ref.
    QWidget* w = ref->widget;
    if (action == QLatin1String("AXRaise"))
        m_windows->activate(w);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->click();
    return {true};
}

} // namespace quorvane::mailhost
