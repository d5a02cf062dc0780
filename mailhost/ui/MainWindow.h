#pragma once

#include "mailhost/core/MailStore.h"

#include <QAbstractTableModel>
#include <QMainWindow>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QTreeWidget;

namespace quorvane::mailhost {

class SelectionModel;

// A mailbox's messages by id; a row's summary is read from the store when the view
// asks for it (only the rows in sight), and kept until the list is set again.
class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    MessageListModel(MailStore* store, QObject* parent = nullptr) : QAbstractTableModel(parent), m_store(store) {}
    void setMessageIds(QList<qint64> ids);
    const QList<qint64>& messageIds() const { return m_ids; }
    int rowOf(qint64 id) const { return int(m_ids.indexOf(id)); }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_ids.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const MessageRecord* recordAt(int row) const;

    MailStore* m_store;
    QList<qint64> m_ids;
    mutable QHash<qint64, std::optional<MessageRecord>> m_read;
};

// The viewer: mailboxes, message list and message view, a status line counting the
// messages of the mailbox shown, and the host's menu (privacy settings). Its selection
// is the host's selection; it follows selections requested from outside.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(MailStore* store, SelectionModel* selection, QWidget* parent = nullptr);

    void showMailbox(const QString& accountId, const QString& mailbox);
    QString currentAccount() const { return m_account; }
    QString currentMailbox() const { return m_mailbox; }
    QTableView* messageList() const { return m_list; }
    // Shows the message's mailbox and scrolls its row into view (the selection stays as it
    // is); the row's rectangle on the screen, empty when the message is not in the viewer.
    QRect revealRow(qint64 id);

Q_SIGNALS:
    void replyRequested(qint64 id, bool replyAll);
    void newMessageRequested();
    void privacySettingsRequested();

private:
    void rebuildMailboxes();
    void reloadMessages();
    void updateStatus();
    void showMessage(qint64 id);
    void followRequestedSelection(const QList<qint64>& ids);
    void moveSelected(const QString& mailbox);
    QList<qint64> selectedIds() const;

    MailStore* m_store;
    SelectionModel* m_selection;
    QTreeWidget* m_mailboxes = nullptr;
    QTableView* m_list = nullptr;
    MessageListModel* m_model = nullptr;
    QPlainTextEdit* m_view = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QString m_account;
    QString m_mailbox;
    bool m_syncing = false;
};

} // namespace quorvane::mailhost
