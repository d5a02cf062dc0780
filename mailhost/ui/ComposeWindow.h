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

    MailStore* m_store;
    ComposeContent m_initial;
    QString m_messageId;
    QString m_sessionId;
    QString m_contextId;
    std::optional<qint64> m_draftId;
    bool m_closingForGood = false;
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
