/*
 * Drives the page of reply templates: selection, adding, deletion with a question and one step of
 * undo, and an editor object per template. The templates live in TemplateStore; the page holds the
 * selected id, and copies of a template only for a pending deletion and for undo. Changes go to
 * the store, and its templatesChanged signal comes back to the page and the editors, which
 * announce what must be read again. Deletion runs from requestDelete() through a queued alert to
 * confirmDeletion() or cancelDeletion().
 */
#include "workspace/MyActionsViewModel.h"

#include "foundation/Localization.h"
#include "shell/AlertPresenter.h"
#include "shell/GlobalHotkey.h"
#include "ui/TovrelDesign.h"
#include "workspace/TemplateStore.h"
#include "workspace/WorkspaceHost.h"

#include <QFontDatabase>
#include <QMetaObject>

namespace quorvane {

namespace {

// Malformed text parses to the null id, so both it and a written-out null id count as no id.
std::optional<QUuid> parseId(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// QUuid writes lower case by itself; parseId() reads this form back, with or without braces.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// MyActionEditor

MyActionEditor::MyActionEditor(MyActionsViewModel& page, const QUuid& id, QObject* parent)
    : QObject(parent)
    , m_page(&page)
    , m_id(id)
{
    // A change to any template, not just this one, makes the editor announce itself. That costs
    // only a fresh read, as the getters hold no copy.
    connect(&page.store(), &TemplateStore::templatesChanged, this, &MyActionEditor::changed);
    connect(&page, &MyActionsViewModel::unavailableSlotsChanged, this, &MyActionEditor::changed);
}

QString MyActionEditor::templateIdText() const
{
    return idText(m_id);
}

// Gives nothing once the page is gone or the id has left the store. The getters then fall back to
// empty text or slot 0, so an editor may outlive its template.
std::optional<EmailTemplate> MyActionEditor::stored() const
{
    if (!m_page)
        return std::nullopt;
    return m_page->store().find(m_id);
}

bool MyActionEditor::exists() const
{
    return stored().has_value();
}

QString MyActionEditor::name() const
{
    const auto entry = stored();
    return entry ? entry->name : QString();
}

QString MyActionEditor::body() const
{
    const auto entry = stored();
    return entry ? entry->body : QString();
}

QString MyActionEditor::notes() const
{
    const auto entry = stored();
    return entry ? entry->notes : QString();
}

int MyActionEditor::shortcutIndex() const
{
    const auto entry = stored();
    return entry && entry->shortcutSlot ? *entry->shortcutSlot : 0;
}

bool MyActionEditor::bodyIsBlank() const
{
    return isBlankTemplateText(body());
}

bool MyActionEditor::showsUnavailableWarning() const
{
    const int slot = shortcutIndex();
    // Slot 0 stands for no shortcut and must not be looked up among the unavailable ones.
    return m_page && slot != 0 && m_page->unavailableSlots().count(slot) > 0;
}

void MyActionEditor::edit(const std::function<void(EmailTemplate&)>& change)
{
    // The template as stored now, by id: never a copy taken before the list changed.
    std::optional<EmailTemplate> entry = stored();
    if (!entry)
        return;
    const EmailTemplate before = *entry;
    change(*entry);
    // Writing back an equal value is skipped, so a text field that repeats what it was given does
    // not cause another store update. m_page is set here, since stored() found an entry through
    // it.
    if (*entry != before)
        m_page->store().update(*entry);
}

void MyActionEditor::setName(const QString& text)
{
    edit([&](EmailTemplate& entry) { entry.name = text; });
}

void MyActionEditor::setBody(const QString& text)
{
    edit([&](EmailTemplate& entry) { entry.body = text; });
}

void MyActionEditor::setNotes(const QString& text)
{
    edit([&](EmailTemplate& entry) { entry.notes = text; });
}

// The index is the position in shortcutOptions(): 3 asks for slot 3, while 0 or anything else
// outside 1 to 9 takes the shortcut away.
void MyActionEditor::chooseShortcut(int index)
{
    if (!m_page || !exists())
        return;
    m_page->store().assignShortcut(isTemplateSlot(index) ? std::optional<int>(index) : std::nullopt, m_id);
    // A refused choice leaves the stored slot: the menu shows it again.
    Q_EMIT changed();
}

void MyActionEditor::use()
{
    // Checked on the stored text at the moment of use, because the body may have been emptied
    // since the button was drawn. Only the id is handed on.
    const auto entry = stored();
    if (!entry || isBlankTemplateText(entry->body))
        return;
    WorkspaceHost::requestTemplate(m_id);
}

// MyActionsViewModel

MyActionsViewModel::MyActionsViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_store(m_env.store ? m_env.store : &TemplateStore::shared())
{
    // The defaults must be in place before refreshUnavailableSlots() below calls the first of
    // them.
    if (!m_env.unavailableSlots)
        m_env.unavailableSlots = [] { return GlobalHotkey::shared().unavailableMyActionSlots(); };
    if (!m_env.alerts)
        m_env.alerts = [] { return AlertPresenter::shared(); };

    // The qualified name is needed: inside a QObject class a plain tr would find QObject::tr. The
    // texts are looked up once, when the page is made.
    const auto text = [](const char* id) { return quorvane::tr(id); };
    m_texts = {
        {QStringLiteral("title"), text("my_actions.title")},
        {QStringLiteral("subtitle"), text("my_actions.subtitle")},
        {QStringLiteral("loadRecovered"), text("my_actions.load_recovered")},
        {QStringLiteral("dismiss"), text("activity.dismiss")},
        {QStringLiteral("undo"), text("action.undo")},
        {QStringLiteral("newLabel"), text("templates.new")},
        {QStringLiteral("newHelp"), text("templates.new_help")},
        {QStringLiteral("deleteLabel"), text("templates.delete")},
        {QStringLiteral("deleteHelp"), text("templates.delete_help")},
        {QStringLiteral("empty"), text("my_actions.empty")},
        {QStringLiteral("namePlaceholder"), text("templates.name_placeholder")},
        {QStringLiteral("notesPlaceholder"), text("my_actions.notes_placeholder")},
        {QStringLiteral("shortcut"), text("my_actions.shortcut")},
        {QStringLiteral("shortcutHelp"), text("my_actions.shortcut_help")},
        {QStringLiteral("shortcutUnavailable"), text("my_actions.shortcut_unavailable")},
        {QStringLiteral("useExplainer"), text("my_actions.use_explainer")},
        {QStringLiteral("use"), text("my_actions.use")},
    };

    connect(m_store, &TemplateStore::templatesChanged, this, [this] {
        // The selection stays an id; whether it still names a template is what changes.
        const bool has = hasSelection();
        // Only a flip is announced, for example when the selected template is removed or comes
        // back. The save failure goes with it because showsSaveFailure() depends on the selection.
        if (has != m_hadSelection) {
            m_hadSelection = has;
            Q_EMIT selectionChanged();
            Q_EMIT saveFailureChanged();
        }
    });
    connect(m_store, &TemplateStore::hasLoadRecoveryWarningChanged, this, &MyActionsViewModel::loadRecoveryChanged);
    connect(m_store, &TemplateStore::saveErrorChanged, this, &MyActionsViewModel::saveFailureChanged);

    // The page is being shown: the slots of the latest registration, and of every later one.
    refreshUnavailableSlots();
    NotificationCenter& centre = m_env.notifications ? *m_env.notifications : NotificationCenter::defaultCenter();
    // The callback holds a guarded pointer, so a notification that arrives after the page is
    // destroyed does nothing. The destructor also removes the observer.
    m_hotkeysObserver = centre.addObserver(GlobalHotkey::myActionHotkeysChanged, nullptr,
                                           NotificationDelivery::MainThread,
                                           [self = QPointer<MyActionsViewModel>(this)](const Notification&) {
                                               if (self)
                                                   self->refreshUnavailableSlots();
                                           });
}

MyActionsViewModel::MyActionsViewModel(QObject* parent)
    : MyActionsViewModel(Environment(), parent)
{
}

MyActionsViewModel::~MyActionsViewModel()
{
    m_hotkeysObserver.remove();
}

TemplateStore& MyActionsViewModel::store() const
{
    return *m_store;
}

QAbstractListModel* MyActionsViewModel::rows() const
{
    return m_store->rows();
}

QString MyActionsViewModel::selectedIdText() const
{
    return m_selectedID ? idText(*m_selectedID) : QString();
}

// Nothing is returned both when no id is selected and when the selected id is not in the list, as
// can happen after a removal.
std::optional<qsizetype> MyActionsViewModel::selectedIndex() const
{
    if (!m_selectedID)
        return std::nullopt;
    const QList<EmailTemplate>& list = m_store->templates();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == *m_selectedID)
            return i;
    }
    return std::nullopt;
}

bool MyActionsViewModel::showsLoadRecoveryBanner() const
{
    return m_store->hasLoadRecoveryWarning();
}

QString MyActionsViewModel::undoText() const
{
    return m_lastDeleted ? trFormat("my_actions.deleted", m_lastDeleted->name) : QString();
}

bool MyActionsViewModel::showsSaveFailure() const
{
    // A save error is shown only beside a selected template, so with none selected it stays hidden
    // although the store still holds it.
    return hasSelection() && m_store->saveError().has_value();
}

QString MyActionsViewModel::saveFailureText() const
{
    const std::optional<QString>& error = m_store->saveError();
    return error ? trFormat("my_actions.save_failed", *error) : QString();
}

QFont MyActionsViewModel::shortcutFont() const
{
    // The system's fixed-width family at the design's smallest named size used here, taken in
    // points.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(TovrelDesign::Font::micro().pointSizeF());
    return font;
}

QStringList MyActionsViewModel::shortcutOptions() const
{
    // The entry for no shortcut takes position 0, so that each later position equals its slot
    // number. This holds only while firstTemplateSlot is 1.
    QStringList options{quorvane::tr("my_actions.shortcut_none")};
    for (int slot = firstTemplateSlot; slot <= lastTemplateSlot; ++slot)
        options.append(templateShortcutLabel(slot));
    return options;
}

void MyActionsViewModel::select(const QString& id)
{
    // Text that is not an id clears the selection.
    select(parseId(id));
}

void MyActionsViewModel::select(const std::optional<QUuid>& id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    // Recorded before the signals so that the templatesChanged handler compares with the current
    // state and does not announce the same change again.
    m_hadSelection = hasSelection();
    Q_EMIT selectionChanged();
    Q_EMIT saveFailureChanged();
}

void MyActionsViewModel::addTemplate()
{
    const EmailTemplate entry{QUuid::createUuid(), quorvane::tr("templates.new"), QString(), QString(), std::nullopt};
    // Added before it is selected, so the id already names a template when select() evaluates
    // hasSelection().
    m_store->add(entry);
    // After a factory reset the id never enters the list and the empty state stays.
    select(entry.id);
}

void MyActionsViewModel::requestDelete()
{
    // A pending deletion blocks a second request, so two quick presses lead to one question.
    if (!m_selectedID || m_pendingDeletion)
        return;
    const std::optional<EmailTemplate> entry = m_store->find(*m_selectedID);
    if (!entry)
        return;
    setPendingDeletion(entry);
    // Asked once the press has returned, so the button is not held through the modal loop.
    QMetaObject::invokeMethod(this, &MyActionsViewModel::presentDeletionAlert, Qt::QueuedConnection);
}

void MyActionsViewModel::presentDeletionAlert()
{
    // The call was queued, and the pending deletion may have been cleared before it ran.
    if (!m_pendingDeletion)
        return;
    AlertSpec alert;
    alert.style = AlertSpec::Style::warning;
    alert.id = QStringLiteral("my_actions.delete_title");
    alert.informativeText = trFormat("my_actions.delete_body", m_pendingDeletion->name);
    alert.buttons = {quorvane::tr("my_actions.delete_action"), quorvane::tr("alert.cancel")};
    // The alert runs a modal loop in which this page can be destroyed; after it, no member may be
    // touched until the pointer is checked.
    const QPointer<MyActionsViewModel> self(this);
    const int chosen = AlertPresenter::run(m_env.alerts(), alert);
    if (!self)
        return;
    // The answer is a position in alert.buttons, so 0 is the delete button. Any other result
    // counts as cancel, and reordering the buttons would reverse the meaning.
    if (chosen == 0)
        confirmDeletion();
    else
        cancelDeletion();
}

void MyActionsViewModel::confirmDeletion()
{
    if (!m_pendingDeletion)
        return;
    // The template as it was when the question was asked.
    const EmailTemplate deleted = *m_pendingDeletion;
    m_store->remove(deleted.id);
    // The selection may have moved to another template while the question was open; it is then
    // left alone.
    if (m_selectedID == deleted.id)
        select(std::nullopt);
    // Replaces any earlier entry, so only the latest deletion can be undone.
    setLastDeleted(deleted);
    setPendingDeletion(std::nullopt);
}

void MyActionsViewModel::cancelDeletion()
{
    setPendingDeletion(std::nullopt);
}

void MyActionsViewModel::undoDelete()
{
    if (!m_lastDeleted)
        return;
    // Copied first, since clearing m_lastDeleted ends its life. The template returns under its old
    // id, so editors made for that id find it again.
    const EmailTemplate restored = *m_lastDeleted;
    m_store->add(restored);
    select(restored.id);
    setLastDeleted(std::nullopt);
}

void MyActionsViewModel::dismissLoadRecovery()
{
    m_store->setHasLoadRecoveryWarning(false);
}

QObject* MyActionsViewModel::editorFor(const QString& id, QObject* owner)
{
    const std::optional<QUuid> parsed = parseId(id);
    if (!parsed)
        return nullptr;
    // The owner becomes the QObject parent and deletes the editor; with a null owner that is left
    // to the caller. Each call makes a new editor, even for an id the store does not hold.
    return new MyActionEditor(*this, *parsed, owner);
}

void MyActionsViewModel::refreshUnavailableSlots()
{
    std::set<int> unavailable = m_env.unavailableSlots();
    // Comparing first keeps a repeated registration with the same outcome from waking every editor
    // through unavailableSlotsChanged.
    if (unavailable == m_unavailableSlots)
        return;
    m_unavailableSlots = std::move(unavailable);
    Q_EMIT unavailableSlotsChanged();
}

void MyActionsViewModel::setLastDeleted(std::optional<EmailTemplate> entry)
{
    m_lastDeleted = std::move(entry);
    Q_EMIT undoChanged();
}

void MyActionsViewModel::setPendingDeletion(std::optional<EmailTemplate> entry)
{
    // Clearing what is already clear stays silent, so cancelDeletion() can be called at any time.
    if (entry == m_pendingDeletion)
        return;
    m_pendingDeletion = std::move(entry);
    Q_EMIT pendingDeletionChanged();
}

} // namespace quorvane
