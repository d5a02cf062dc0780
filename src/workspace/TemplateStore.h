#pragma once

// The user's reply templates (My Actions), the one list the workspace page edits and the
// tray menu and the Ctrl+Alt+digit hotkeys run, kept in <data folder>/templates.json.
// Structural changes (add, remove, a slot) are written at once; text edits 0.35 seconds after
// the last one, so typing writes once. The file is written on the store's own queue and the
// outcome comes back as `saveError`. An unreadable file is moved aside and the defaults take
// its place; when it cannot be moved, nothing is ever written over it in this process. A slot
// belongs to at most one template. Main thread only.

#include "foundation/StoreSafety.h"
#include "workspace/EmailTemplate.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class FileSystem;
class SerialQueue;

// The templates as rows for the views, in list order.
class TemplateListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        TemplateIdRole = Qt::UserRole + 1,
        NameRole,
        BodyRole,
        NotesRole,
        ShortcutSlotRole,  // 0 when none
        ShortcutLabelRole, // "Ctrl+Alt+3", empty when none
    };

    explicit TemplateListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Rows changed in place are announced as changes, so a list keeps its place while the
    // user types; anything else resets.
    void sync(const QList<EmailTemplate>& templates);

private:
    QList<EmailTemplate> m_items;
};

class TemplateStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY saveErrorChanged)
    Q_PROPERTY(bool hasLoadRecoveryWarning READ hasLoadRecoveryWarning WRITE setHasLoadRecoveryWarning NOTIFY
                   hasLoadRecoveryWarningChanged)

public:
    static constexpr std::chrono::milliseconds saveDelay{350};
    static inline const QString fileName = QStringLiteral("templates.json");

    // Moves an unreadable file aside; false when it could not.
    using UnreadableMover = std::function<bool(const QString& from, const QString& to)>;
    // Runs `step` once on the main thread after `delay`, unless the returned handle (owned by
    // `parent`) is deleted first.
    using SaveScheduler =
        std::function<QObject*(std::chrono::milliseconds delay, QObject* parent, std::function<void()> step)>;

    struct Environment {
        // Paths::dataDirectory() when empty. The earlier product's copy is looked for beside
        // it, in its "Brindlecove" sibling.
        QString dataFolder;
        FileSystem* fileSystem = nullptr; // the real one when null
        UnreadableMover mover;            // the file system's move when empty
        AtomicWriter atomicWrite;         // the owner-only atomic write when empty
        SaveScheduler scheduler;          // a single-shot QTimer when empty
    };

    // Loads at once (see the start-up steps in the source); never fails.
    explicit TemplateStore(Environment environment, QObject* parent = nullptr);
    // Over the data folder and the real file system.
    explicit TemplateStore(QObject* parent = nullptr);
    // Writes what is still waiting.
    ~TemplateStore() override;

    // The process's store over the data folder, made on first use and never released.
    static TemplateStore& shared();

    // Data that decodes as a template list without repeated ids.
    static bool isValidTemplateData(const QByteArray& bytes);

    const QList<EmailTemplate>& templates() const { return m_templates; }
    std::optional<EmailTemplate> find(const QUuid& id) const;
    QAbstractListModel* rows() { return &m_rows; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    QString saveErrorText() const { return m_saveError.value_or(QString()); }
    bool hasLoadRecoveryWarning() const { return m_hasLoadRecoveryWarning; }
    // Callers may only put the warning away; the store alone raises it, at start-up.
    void setHasLoadRecoveryWarning(bool warning);
    QString path() const { return m_path; }
    bool hasPendingSave() const;
    bool writesBlocked() const { return m_writesBlockedByUnreadableStore || m_writesBlockedByFactoryReset; }

    // Appends the template and writes at once; an id already stored changes nothing. A slot
    // another template holds is not taken over: the template comes without it.
    void add(EmailTemplate entry);
    // Replaces the template with the same id in place (a blank body loses its slot; the body is
    // kept as typed) and writes after the debounce; an unknown id changes nothing. The slot is
    // the stored one unless the body is blank: slots change only through assignShortcut().
    void update(EmailTemplate entry);
    // Removes every template with the id and writes, also when none matched.
    void remove(const QUuid& id);
    // Gives the slot to the template and takes it from any other, then writes. A slot outside
    // 1 ... 9 (or none) clears the template's own; a blank body refuses a slot (nothing
    // changes, nothing is written); an unknown id changes nothing.
    void assignShortcut(std::optional<int> slot, const QUuid& id);
    // Drops the pending write, empties the list and ignores every later change, for the rest
    // of the process. The file stays; the reset removes it.
    void prepareForFactoryReset();
    // Writes a pending edit now and waits for it (the application's quit).
    void flushPendingSave();
    // Waits for the writes under way and applies their outcomes (tests, the orderly end).
    void waitForWrites();

Q_SIGNALS:
    void templatesChanged();
    void saveErrorChanged();
    void hasLoadRecoveryWarningChanged();

private:
    struct Writer;

    bool load();
    bool preserveUnreadableStore();
    static QList<EmailTemplate> defaults();
    void save();
    void scheduleSave();
    void cancelPendingSave();
    void firePendingSave();
    void applyOutcomes();
    void setTemplates(QList<EmailTemplate> templates);
    void setSaveError(std::optional<QString> error);

    Environment m_env;
    QString m_path;
    QList<EmailTemplate> m_templates;
    TemplateListModel m_rows;
    std::optional<QString> m_saveError;
    bool m_hasLoadRecoveryWarning = false;
    bool m_writesBlockedByUnreadableStore = false;
    bool m_writesBlockedByFactoryReset = false;
    QPointer<QObject> m_pendingSave;
    std::shared_ptr<Writer> m_writer;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quorvane
