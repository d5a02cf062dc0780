#pragma once

// What the My Actions page shows and does, decided here so that its QML holds only layout:
// the selection, the delete confirmation and its one-step undo, the load-recovery banner, the
// save-failure line, the shortcut menu with the slots whose hotkeys could not be registered,
// and running a template through the workspace's host. Every change goes through the
// template store; the page keeps only the selection, the template awaiting confirmation and
// the last deleted one. An editor is bound to one template by its id: what is typed reaches
// that template wherever it moved in the list, or nothing once it is gone. Main thread.

#include "foundation/NotificationCenter.h"
#include "workspace/EmailTemplate.h"

#include <QAbstractListModel>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace quorvane {

class AlertPresenter;
class MyActionsViewModel;
class TemplateStore;

// The editor of one template: its texts and slot as stored, and the edits written to it by id.
class MyActionEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString templateId READ templateIdText CONSTANT)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(int shortcutIndex READ shortcutIndex NOTIFY changed)
    Q_PROPERTY(bool bodyIsBlank READ bodyIsBlank NOTIFY changed)
    Q_PROPERTY(bool showsUnavailableWarning READ showsUnavailableWarning NOTIFY changed)

public:
    MyActionEditor(MyActionsViewModel& page, const QUuid& id, QObject* parent = nullptr);

    QUuid templateId() const { return m_id; }
    QString templateIdText() const;
    bool exists() const;
    QString name() const;
    QString body() const;
    QString notes() const;
    // The shortcut menu's row: 0 for none, else the slot.
    int shortcutIndex() const;
    bool bodyIsBlank() const;
    bool showsUnavailableWarning() const;

    // The three text fields; a text equal to the stored one changes nothing.
    Q_INVOKABLE void setName(const QString& text);
    Q_INVOKABLE void setBody(const QString& text);
    Q_INVOKABLE void setNotes(const QString& text);
    // The shortcut menu's choice: 0 clears, 1 ... 9 takes that slot.
    Q_INVOKABLE void chooseShortcut(int index);
    // Runs the template in the floating panel.
    Q_INVOKABLE void use();

Q_SIGNALS:
    void changed();

private:
    std::optional<EmailTemplate> stored() const;
    void edit(const std::function<void(EmailTemplate&)>& change);

    QPointer<MyActionsViewModel> m_page;
    QUuid m_id;
};

class MyActionsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString selectedId READ selectedIdText WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY selectionChanged)
    Q_PROPERTY(bool showsLoadRecoveryBanner READ showsLoadRecoveryBanner NOTIFY loadRecoveryChanged)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY undoChanged)
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoChanged)
    Q_PROPERTY(bool showsSaveFailure READ showsSaveFailure NOTIFY saveFailureChanged)
    Q_PROPERTY(QString saveFailureText READ saveFailureText NOTIFY saveFailureChanged)
    Q_PROPERTY(bool isConfirmingDeletion READ isConfirmingDeletion NOTIFY pendingDeletionChanged)
    Q_PROPERTY(QStringList shortcutOptions READ shortcutOptions CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QFont shortcutFont READ shortcutFont CONSTANT)

public:
    struct Environment {
        TemplateStore* store = nullptr; // the shared store when null
        // The slots whose hotkeys failed at the latest registration; the application's hot
        // keys when empty.
        std::function<std::set<int>()> unavailableSlots;
        NotificationCenter* notifications = nullptr; // the default centre when null
        // Who asks the delete question; the application's presenter when empty.
        std::function<std::shared_ptr<AlertPresenter>()> alerts;
    };

    explicit MyActionsViewModel(Environment environment, QObject* parent = nullptr);
    // Over the shared store, hot keys and presenter.
    explicit MyActionsViewModel(QObject* parent = nullptr);
    ~MyActionsViewModel() override;

    TemplateStore& store() const;
    QAbstractListModel* rows() const;

    std::optional<QUuid> selectedID() const { return m_selectedID; }
    QString selectedIdText() const;
    // The selected template's place in the list; none when nothing is selected or it is gone.
    std::optional<qsizetype> selectedIndex() const;
    bool hasSelection() const { return selectedIndex().has_value(); }
    // While an id is selected, even one whose template is gone.
    bool canDelete() const { return m_selectedID.has_value(); }
    bool showsLoadRecoveryBanner() const;
    const std::optional<EmailTemplate>& pendingDeletion() const { return m_pendingDeletion; }
    bool isConfirmingDeletion() const { return m_pendingDeletion.has_value(); }
    const std::optional<EmailTemplate>& lastDeleted() const { return m_lastDeleted; }
    bool hasUndo() const { return m_lastDeleted.has_value(); }
    QString undoText() const;
    // Only with a template selected: the line lives in the editor.
    bool showsSaveFailure() const;
    QString saveFailureText() const;
    QStringList shortcutOptions() const;
    QVariantMap texts() const { return m_texts; }
    // The list rows' shortcut text: small and monospaced.
    QFont shortcutFont() const;
    const std::set<int>& unavailableSlots() const { return m_unavailableSlots; }

    // A row's press, by the template's id text; anything that is not an id selects nothing.
    Q_INVOKABLE void select(const QString& id);
    void select(const std::optional<QUuid>& id);
    // The plus button: a new empty template named "templates.new", added last and selected.
    Q_INVOKABLE void addTemplate();
    // The minus button: asks to delete the selected template (the alert follows at once, after
    // the press has returned).
    Q_INVOKABLE void requestDelete();
    // The alert's two answers.
    Q_INVOKABLE void confirmDeletion();
    Q_INVOKABLE void cancelDeletion();
    // Brings the last deleted template back, at the end of the list, and selects it.
    Q_INVOKABLE void undoDelete();
    Q_INVOKABLE void dismissLoadRecovery();
    // The editor of one template, owned by `owner` (the page's editor item).
    Q_INVOKABLE QObject* editorFor(const QString& id, QObject* owner);
    // Reads the unavailable slots again.
    void refreshUnavailableSlots();

Q_SIGNALS:
    void selectionChanged();
    void loadRecoveryChanged();
    void undoChanged();
    void saveFailureChanged();
    void pendingDeletionChanged();
    void unavailableSlotsChanged();

private:
    friend class MyActionEditor;

    void presentDeletionAlert();
    void setLastDeleted(std::optional<EmailTemplate> entry);
    void setPendingDeletion(std::optional<EmailTemplate> entry);

    Environment m_env;
    QPointer<TemplateStore> m_store;
    std::optional<QUuid> m_selectedID;
    bool m_hadSelection = false;
    std::optional<EmailTemplate> m_pendingDeletion;
    std::optional<EmailTemplate> m_lastDeleted;
    std::set<int> m_unavailableSlots;
    QVariantMap m_texts;
    NotificationObserver m_hotkeysObserver;
};

} // namespace quorvane
