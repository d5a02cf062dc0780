#pragma once

#include "mailhost/core/Compose.h"

#include <QMainWindow>
#include <QPointer>

#include <optional>

class QComboBox;
class QLineEdit;
class QSplitter;
class QTextEdit;
class QWidget;

namespace quorvane::mailhost {

class MailStore;

// A reply, reply-all or new-message window: From (popup), To, Cc, Bcc and Subject
// fields, a rich-text body and a sidebar slot for compose plug-ins. Saving writes
// the draft into the account's Drafts folder (each save replaces the previous
// version); sending writes the message into Sent (there is no network).
class ComposeWindow : public QMainWindow {
    Q_OBJECT
public:
    ComposeWindow(MailStore* store, const ComposeContent& content, QWidget* parent = nullptr);
    ~ComposeWindow() override;

    ComposeContent content() const;
    ComposeSessionMetadata metadata() const;
    QString messageId() const { return m_messageId; }
    std::optional<qint64> draftId() const { return m_draftId; }
    bool isModified() const;

    // The sidebar area where a compose plug-in puts its view; hidden while empty. Shown, it
    // gets the width its views prefer (never less than they need), the window widening to
    // make room.
    QWidget* sidebarSlot() const { return m_sidebar; }
    void showSidebar(bool show);

    bool saveDraft(QString* error = nullptr);
    bool send(QString* error = nullptr);
    // Closes without asking (programmatic close).
    void discard();

    // The message as a draft of it would be written now.
    QByteArray draftBytes() const;
    // A draft of `as` (what the window held) was written elsewhere, with this library id:
    // later saves replace it, and the window holds changes only where it moved on since.
    void savedAs(qint64 libraryId, const ComposeContent& as);
    void setDraftId(std::optional<qint64> id) { m_draftId = id; }

    // A window reopened from what was kept when the host last ended: titled as recovered,
    // with changes to save, and `file` removed once the user saves, sends or discards it.
    void markRecovered(const QString& file);
    QString recoveryFile() const { return m_recoveryFile; }
    void setRecoveryFile(const QString& file) { m_recoveryFile = file; }
    // The host ends with the window's content kept: it closes without asking, and its
    // recovery file (if any) stays.
    void endWithHost();

    QTextEdit* bodyEditor() const { return m_body; }
    QLineEdit* subjectField() const { return m_subject; }
    QLineEdit* toField() const { return m_to; }
    QLineEdit* ccField() const { return m_cc; }
    QLineEdit* bccField() const { return m_bcc; }
    QComboBox* fromPopup() const { return m_from; }

Q_SIGNALS:
    void saved(qint64 libraryId);
    void sent(qint64 libraryId);
    // Once, when the window closes for good (or is destroyed without closing), while its
    // fields and sidebar still exist.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::optional<qint64> write(const QString& mailbox, const QString& flags, QString* error);
    void updateTitle();
    void signalClosed();
    void removeRecoveryFile();

    MailStore* m_store;
    ComposeContent m_initial;
    QString m_messageId;
    QString m_sessionId;
    QString m_contextId;
    std::optional<qint64> m_draftId;
    bool m_closingForGood = false;
    bool m_endingWithHost = false;
    bool m_recovered = false;
    QString m_recoveryFile;
    bool m_closedSignalled = false;
    QComboBox* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_cc = nullptr;
    QLineEdit* m_bcc = nullptr;
    QLineEdit* m_subject = nullptr;
    QTextEdit* m_body = nullptr;
    QWidget* m_sidebar = nullptr;
    QSplitter* m_splitter = nullptr;
};

} // namespace quorvane::mailhost
