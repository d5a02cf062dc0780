/*
 * Shows the mail store as a mailbox tree, a message list and a plain text pane. The account and
 * mailbox on show are kept as two names, and a change of either refills the list by id. Selection
 * runs both ways: what the user selects is passed to the selection model, and what is requested
 * there is followed back into the list. A flag holds back that report while the list is being
 * refilled. Signals from the store rebuild the tree and reload the list, and replies and new
 * messages are passed on as signals for the owner to handle.
 */
#include "mailhost/ui/MainWindow.h"

#include "mailhost/core/SelectionModel.h"

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace quorvane::mailhost {

// Drops the cached records as well, since a message with the same id may have changed. The reset
// also makes the view forget its selection, so the caller has to restore it.
void MessageListModel::setMessageIds(QList<qint64> ids)
{
    beginResetModel();
    m_ids = std::move(ids);
    m_read.clear();
    endResetModel();
}

// Reads a record from the store the first time its row is needed. The row must be in range. Use
// the returned pointer before the next call, which may empty the cache it points into.
const MessageRecord* MessageListModel::recordAt(int row) const
{
    const qint64 id = m_ids[row];
    auto it = m_read.find(id);
    if (it == m_read.end()) {
        // A long scroll must not keep every summary it passed.
        if (m_read.size() >= 4096)
            m_read.clear();
        // An unknown message is cached too, as an empty entry, so the store is not asked again at
        // each repaint.
        it = m_read.insert(id, m_store->message(id));
    }
    return it->has_value() ? &**it : nullptr;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    // Answered from the id list alone, without reading the record, so collecting a large selection
    // stays cheap and works even for a message that is no longer in the store.
    if (role == Qt::UserRole)
        return m_ids[index.row()];
    // Views ask for many roles per cell; the rest are turned away before a record is read.
    if (role != Qt::DisplayRole && role != Qt::FontRole)
        return {};
    const MessageRecord* read = recordAt(index.row());
    if (!read)
        return {};
    const MessageRecord& r = *read;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return (r.isFlagged() ? QStringLiteral("⚑ ") : QString()) + (r.from.isEmpty() ? r.fromAddress : r.from);
        case 1:
            //% "(no subject)"
            return r.subject.isEmpty() ? qtTrId("mailhost.list.no_subject") : r.subject;
        case 2:
            return r.hasDate ? QLocale().toString(r.date().toLocalTime(), QLocale::ShortFormat) : QString();
        }
    }
    // Unread messages are bold in every column.
    if (role == Qt::FontRole && !r.isRead()) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        //% "From"
        return qtTrId("mailhost.list.from");
    case 1:
        //% "Subject"
        return qtTrId("mailhost.list.subject");
    default:
        //% "Date"
        return qtTrId("mailhost.list.date");
    }
}

MainWindow::MainWindow(MailStore* store, SelectionModel* selection, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_selection(selection)
{
    //% "Mail Host"
    setWindowTitle(qtTrId("mailhost.window.title"));
    // Where the user finds (and changes) which programs may control the host.
    //% "Mail Host"
    QMenu* hostMenu = menuBar()->addMenu(qtTrId("mailhost.menu.host"));
    //% "Privacy Settings…"
    QAction* privacy = hostMenu->addAction(qtTrId("mailhost.menu.privacy"));
    privacy->setObjectName(QStringLiteral("privacySettingsAction"));
    // Lets Qt place the action where the platform expects preferences, which on macOS is the
    // application menu.
    privacy->setMenuRole(QAction::PreferencesRole);
    connect(privacy, &QAction::triggered, this, &MainWindow::privacySettingsRequested);
    auto* toolbar = addToolBar(QString());
    toolbar->setMovable(false);
    auto addAction = [&](const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = toolbar->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    //% "Get Mail"
    addAction(qtTrId("mailhost.action.rescan"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] { m_store->startIndexing(); });
    //% "New Message"
    addAction(qtTrId("mailhost.action.new"), QKeySequence::New, [this] { Q_EMIT newMessageRequested(); });
    //% "Reply"
    addAction(qtTrId("mailhost.action.reply"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
        // With several messages selected the reply goes to the topmost one, because the ids come
        // in list order. With none selected nothing happens.
        if (const auto ids = selectedIds(); !ids.isEmpty())
            Q_EMIT replyRequested(ids.first(), false);
    });
    //% "Reply All"
    addAction(qtTrId("mailhost.action.reply_all"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] {
        if (const auto ids = selectedIds(); !ids.isEmpty())
            Q_EMIT replyRequested(ids.first(), true);
    });
    //% "Archive"
    addAction(qtTrId("mailhost.action.archive"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { moveSelected(QStringLiteral("Archive")); });
    //% "Junk"
    addAction(qtTrId("mailhost.action.junk"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), [this] { moveSelected(QStringLiteral("Junk")); });
    //% "Trash"
    addAction(qtTrId("mailhost.action.trash"), QKeySequence::Delete, [this] { moveSelected(QStringLiteral("Trash")); });

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_mailboxes = new QTreeWidget(splitter);
    m_mailboxes->setHeaderHidden(true);
    auto* right = new QSplitter(Qt::Vertical, splitter);
    m_list = new QTableView(right);
    m_model = new MessageListModel(m_store, m_list);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(22);
    // Off so that the subject column, stretched below, takes the spare width and not the date.
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(2, 140);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_view = new QPlainTextEdit(right);
    m_view->setReadOnly(true);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 2);
    // Extra width goes to the right side; the tree keeps its own when the window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 780});
    setCentralWidget(splitter);

    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(220);
    m_progress->hide();
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_progress);

    connect(m_mailboxes, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Tree items carry the account id in UserRole and the mailbox name in UserRole + 1.
        // Account headings have no mailbox name, so making one current changes nothing.
        if (!item || item->data(0, Qt::UserRole + 1).toString().isEmpty())
            return;
        showMailbox(item->data(0, Qt::UserRole).toString(), item->data(0, Qt::UserRole + 1).toString());
    });
    // Connected after setModel, which gives the view a new selection model; an earlier connection
    // would stay with the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QList<qint64> ids = selectedIds();
        if (!m_syncing)
            m_selection->setFromViewer(ids);
        // The text pane shows a message only when exactly one is selected; 0 clears it.
        showMessage(ids.size() == 1 ? ids.first() : 0);
    });
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        Q_EMIT replyRequested(index.data(Qt::UserRole).toLongLong(), false);
    });
    connect(m_selection, &SelectionModel::requested, this, &MainWindow::followRequestedSelection);
    connect(m_store, &MailStore::indexingProgress, this, [this](int done, int total) {
        m_progress->show();
        // The maximum is at least 1, because a range of 0 to 0 turns the bar into a busy
        // indicator.
        m_progress->setRange(0, std::max(total, 1));
        m_progress->setValue(done);
        //% "Indexing %1 of %2 messages…"
        m_status->setText(qtTrId("mailhost.status.indexing").arg(done).arg(total));
    });
    connect(m_store, &MailStore::indexingFinished, this, [this] {
        m_progress->hide();
        // Taken before the rebuild, which may open the first inbox and so set the account. That
        // already loads the list, and a second load is then not needed.
        const bool shown = !m_account.isEmpty();
        rebuildMailboxes(); // the first run opens the first inbox
        if (shown)
            reloadMessages(); // a rescan may have found mail for the mailbox shown
        updateStatus();
        // A selection requested before its message was indexed can be found now, so it is followed
        // again.
        followRequestedSelection(m_selection->ids());
    });
    connect(m_store, &MailStore::messagesChanged, this, [this](const QString& account, const QString& mailbox) {
        if (account == m_account && mailbox == m_mailbox)
            reloadMessages();
        // Rebuilt even when another mailbox changed, as the labels carry unread counts.
        rebuildMailboxes();
    });
    rebuildMailboxes();
    resize(1100, 700);
}

// Builds the tree anew from the store and marks the mailbox on show again. If that mailbox is
// gone, no item is marked and the list stays as it is.
void MainWindow::rebuildMailboxes()
{
    const QString account = m_account, mailbox = m_mailbox;
    // Clearing the tree and setting its current item would otherwise emit currentItemChanged and
    // switch mailboxes.
    QSignalBlocker block(m_mailboxes);
    m_mailboxes->clear();
    QTreeWidgetItem* current = nullptr;
    for (const Account& a : m_store->accounts()) {
        auto* top = new QTreeWidgetItem(m_mailboxes, {a.name});
        top->setData(0, Qt::UserRole, a.id);
        // Enabled but not selectable, as a heading stands for no mailbox.
        top->setFlags(Qt::ItemIsEnabled);
        for (const MailboxInfo& mb : m_store->mailboxes(a.id)) {
            // One substitution pass: a "%1" in a mailbox name is text, not a placeholder.
            const QString label = mb.unread > 0 ? QStringLiteral("%1 (%2)").arg(mb.name, QString::number(mb.unread)) : mb.name;
            auto* item = new QTreeWidgetItem(top, {label});
            item->setData(0, Qt::UserRole, a.id);
            item->setData(0, Qt::UserRole + 1, mb.name);
            if (a.id == account && mb.name == mailbox)
                current = item;
        }
    }
    m_mailboxes->expandAll();
    if (current) {
        m_mailboxes->setCurrentItem(current);
    } else if (m_account.isEmpty() && !m_store->accounts().isEmpty() && m_store->isIndexed()) {
        // Reached only while no mailbox has been shown and the store is indexed. Opening the inbox
        // sets the account, so later rebuilds do not come here again.
        block.unblock();
        showMailbox(m_store->accounts().first().id, QStringLiteral("INBOX"));
    }
}

// Changes what the list shows and brings the tree and title into line. Asking for the mailbox
// already on show does nothing, not even a reload.
void MainWindow::showMailbox(const QString& accountId, const QString& mailbox)
{
    if (accountId == m_account && mailbox == m_mailbox)
        return;
    m_account = accountId;
    m_mailbox = mailbox;
    for (int i = 0; i < m_mailboxes->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = m_mailboxes->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem* item = top->child(j);
            if (item->data(0, Qt::UserRole).toString() == accountId && item->data(0, Qt::UserRole + 1).toString() == mailbox) {
                // The mailbox is already being switched; the tree must not report it as a click.
                QSignalBlocker block(m_mailboxes);
                m_mailboxes->setCurrentItem(item);
            }
        }
    }
    const auto acc = m_store->account(accountId);
    setWindowTitle(QStringLiteral("%1 — %2").arg(mailbox, acc ? acc->name : QString()));
    reloadMessages();
}

// Refills the list and selects again, by id, whatever of the earlier selection is still there.
void MainWindow::reloadMessages()
{
    // Taken from the selection model before the reset, which clears the selection in the view.
    const QList<qint64> keep = m_selection->ids();
    m_syncing = true;
    m_model->setMessageIds(m_store->messageIds(m_account, m_mailbox));
    updateStatus();
    QItemSelection sel;
    for (qint64 id : keep)
        if (int row = m_model->rowOf(id); row >= 0)
            sel.select(m_model->index(row, 0), m_model->index(row, 2));
    m_list->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    const QList<qint64> now = selectedIds();
    // If 7 and 9 were selected and 9 has left the mailbox, only 7 remains and is reported. A
    // hidden viewer reports nothing, so reloading it does not cut down a selection the user cannot
    // see.
    if (now != keep && isVisible())
        m_selection->setFromViewer(now);
    showMessage(now.size() == 1 ? now.first() : 0);
}

void MainWindow::updateStatus()
{
    // While indexing runs the status shows its progress instead.
    if (m_store->isIndexing())
        return;
    //% "%n message(s)"
    m_status->setText(qtTrId("mailhost.status.count", m_model->rowCount()));
}

// Gives the selected ids in list order.
QList<qint64> MainWindow::selectedIds() const
{
    QList<qint64> ids;
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // Qt promises no order for the selected rows. Clicking row 5 and then row 2 gives the id of
    // row 2 first, and the callers that take the first id rely on it.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows)
        ids << i.data(Qt::UserRole).toLongLong();
    return ids;
}

// Scrolls to a message, switching mailbox if needed, and returns the visible part of its row in
// screen coordinates. The result is empty when the message is unknown, not in the list or not in
// view.
QRect MainWindow::revealRow(qint64 id)
{
    const auto record = m_store->message(id);
    if (!record)
        return {};
    if (record->accountId != m_account || record->mailbox != m_mailbox) {
        // Showing another mailbox is not a selection of the user's.
        m_syncing = true;
        showMailbox(record->accountId, record->mailbox);
        m_syncing = false;
    }
    const int row = m_model->rowOf(id);
    if (row < 0)
        return {};
    m_list->scrollTo(m_model->index(row, 0));
    // Measured after scrolling, because visualRect gives positions relative to the viewport as it
    // is now.
    const QRect first = m_list->visualRect(m_model->index(row, 0));
    const QRect last = m_list->visualRect(m_model->index(row, m_model->columnCount() - 1));
    // Joins the first and last cells into the whole row, then cuts off whatever lies outside the
    // viewport, such as columns wider than the window.
    const QRect inView = first.united(last).intersected(m_list->viewport()->rect());
    if (inView.isEmpty())
        return {};
    return QRect(m_list->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

// Brings the list to a selection asked for elsewhere. The first id decides which mailbox is shown,
// and ids from other mailboxes find no row and are left out.
void MainWindow::followRequestedSelection(const QList<qint64>& ids)
{
    if (ids.isEmpty()) {
        m_syncing = true;
        m_list->clearSelection();
        m_syncing = false;
        return;
    }
    const auto first = m_store->message(ids.first());
    // An unknown first message leaves the view as it is.
    if (!first)
        return;
    m_syncing = true;
    if (first->accountId != m_account || first->mailbox != m_mailbox)
        showMailbox(first->accountId, first->mailbox);
    QItemSelection sel;
    for (qint64 id : ids)
        if (int row = m_model->rowOf(id); row >= 0)
            sel.select(m_model->index(row, 0), m_model->index(row, 2));
    m_list->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    if (int row = m_model->rowOf(ids.first()); row >= 0) {
        // NoUpdate moves the current row, from which the keyboard goes on, without reducing the
        // selection just made to that row.
        m_list->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        m_list->scrollTo(m_model->index(row, 0));
    }
    m_syncing = false;
    const QList<qint64> ids2 = selectedIds();
    showMessage(ids2.size() == 1 ? ids2.first() : 0);
}

// Fills the text pane with a header block and the body, and marks an unread message as read. An id
// of 0 clears the pane, while an unknown id leaves it unchanged.
void MainWindow::showMessage(qint64 id)
{
    if (id <= 0) {
        m_view->clear();
        return;
    }
    // The stored record tells whether the message exists and is read; the text shown comes from
    // the parsed message.
    const auto r = m_store->message(id);
    if (!r)
        return;
    const ParsedMessage p = m_store->parsed(id);
    QString text;
    //% "From: %1"
    text += qtTrId("mailhost.view.from").arg(joinAddresses(p.from)) + u'\n';
    //% "To: %1"
    text += qtTrId("mailhost.view.to").arg(joinAddresses(p.to)) + u'\n';
    if (!p.cc.isEmpty())
        //% "Cc: %1"
        text += qtTrId("mailhost.view.cc").arg(joinAddresses(p.cc)) + u'\n';
    //% "Subject: %1"
    text += qtTrId("mailhost.view.subject").arg(p.subject) + u'\n';
    if (p.date.isValid())
        //% "Date: %1"
        text += qtTrId("mailhost.view.date").arg(QLocale().toString(p.date.toLocalTime(), QLocale::LongFormat)) + u'\n';
    if (!p.attachmentNames.isEmpty())
        //% "Attachments: %1"
        text += qtTrId("mailhost.view.attachments").arg(p.attachmentNames.join(QStringLiteral(", "))) + u'\n';
    if (p.malformed)
        //% "This message is damaged; it is shown as far as it could be read."
        text += qtTrId("mailhost.view.malformed") + u'\n';
    text += u'\n' + p.textBody;
    // Mail from outside is shown as plain text, never interpreted.
    m_view->setPlainText(text);
    // The timer holds the store and not the window, so it does not depend on the window still
    // being there. The reload that follows calls this function again, finds the message read and
    // goes no further.
    if (!r->isRead()) // after the selection change settles, as the list reloads on changes
        QTimer::singleShot(0, m_store, [store = m_store, id] { store->changeState(id, StateChange{.read = true}); });
}

void MainWindow::moveSelected(const QString& mailbox)
{
    // The ids are collected once before the first move, so a list that reloads in between does not
    // change which messages are moved.
    for (qint64 id : selectedIds())
        m_store->move(id, mailbox);
}

} // namespace quorvane::mailhost
