/*
 * Edits one message from its starting content until it is saved as a draft, sent or dropped.
 * content() lays the current fields over m_initial, the baseline for change checks, and metadata,
 * saving and sending build on it. saveDraft() and send() both go through write(), which passes the
 * store the draft's id. Every close passes closeEvent(), which asks only about unsaved changes and
 * not at all once the window is marked as closing for good. closed() goes out once, from there or
 * from the destructor.
 */
#include "mailhost/ui/ComposeWindow.h"

#include "mailhost/core/MailStore.h"

#include <QCloseEvent>
#include <QFile>
#include <QColor>
#include <QTextCharFormat>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QUuid>

#include <algorithm>

namespace quorvane::mailhost {

namespace {

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QStringList addressesOf(const QLineEdit* field)
{
    QStringList out;
    for (const MailAddress& a : parseAddressList(field->text()))
        out << a.address;
    return out;
}

} // namespace

ComposeWindow::ComposeWindow(MailStore* store, const ComposeContent& content, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_initial(content)
{
    // An accepted close also deletes the window, so it must live on the heap and callers must not
    // keep a plain pointer to it past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // Made once per window, so every saved draft and the sent message carry the same message id,
    // and plug-ins see unchanging session ids.
    m_messageId = newMessageId(content.from.address);
    m_sessionId = uuidText();
    m_contextId = uuidText();

    auto* toolbar = addToolBar(QString());
    toolbar->setMovable(false);
    //% "Send"
    QAction* sendAction = toolbar->addAction(qtTrId("mailhost.compose.send"));
    sendAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(sendAction, &QAction::triggered, this, [this] {
        QString error;
        //% "The message could not be sent"
        const QString title = qtTrId("mailhost.compose.send_failed");
        if (!send(&error))
            QMessageBox::warning(this, title, error);
    });
    //% "Save Draft"
    QAction* saveAction = toolbar->addAction(qtTrId("mailhost.compose.save"));
    saveAction->setShortcut(QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] {
        QString error;
        //% "The draft could not be saved"
        const QString title = qtTrId("mailhost.compose.save_failed");
        if (!saveDraft(&error))
            QMessageBox::warning(this, title, error);
    });

    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter = splitter;
    outer->addWidget(splitter);
    auto* editor = new QWidget(splitter);
    auto* form = new QFormLayout(editor);

    m_from = new QComboBox(editor);
    m_from->setProperty("axIdentifier", QStringLiteral("popup_from"));
    // One entry per address: an account with two addresses gives two entries. Each holds the pair
    // of account id and address that content() reads back.
    for (const Account& a : m_store->accounts())
        for (const QString& addr : a.addresses)
            m_from->addItem(MailAddress{a.fullName, addr}.display(), QStringList{a.id, addr});
    // If the pair is not in the list, the popup stays on its first entry, and content() then
    // reports that entry's account and address instead of the given ones.
    const int current = m_from->findData(QStringList{content.accountId, content.from.address});
    if (current >= 0)
        m_from->setCurrentIndex(current);
    auto field = [&](const char* identifier) {
        auto* f = new QLineEdit(editor);
        f->setProperty("axIdentifier", QString::fromLatin1(identifier));
        return f;
    };
    m_to = field("Mail.toField");
    m_cc = field("Mail.ccField");
    m_bcc = field("Mail.bccField");
    m_subject = field("Mail.subjectField");
    m_to->setText(joinAddresses(content.to));
    m_cc->setText(joinAddresses(content.cc));
    m_bcc->setText(joinAddresses(content.bcc));
    m_subject->setText(content.subject);
    //% "From:"
    form->addRow(qtTrId("mailhost.compose.from"), m_from);
    //% "To:"
    form->addRow(qtTrId("mailhost.compose.to"), m_to);
    //% "Cc:"
    form->addRow(qtTrId("mailhost.compose.cc"), m_cc);
    //% "Bcc:"
    form->addRow(qtTrId("mailhost.compose.bcc"), m_bcc);
    //% "Subject:"
    form->addRow(qtTrId("mailhost.compose.subject"), m_subject);

    m_body = new QTextEdit(editor);
    m_body->setAcceptRichText(true);
    m_body->setPlainText(content.body);
    if (!content.signature.isEmpty()) {
        // The signature sits under the caret's blank lines, above a reply's quote, set
        // apart by the conventional "-- " line and in its own (grey, italic) style.
        QTextCursor at(m_body->document());
        // Each newline takes one position, so 2 is where the quote starts. A reply body
        // "\n\nQuote" with signature "Sig" becomes "\n\n-- \nSig\n\nQuote"; a new message "Hi"
        // becomes "Hi\n\n-- \nSig".
        const bool reply = content.action != QLatin1String("new") && content.body.startsWith(QStringLiteral("\n\n"));
        if (reply)
            at.setPosition(2);
        else
            at.movePosition(QTextCursor::End);
        QTextCharFormat style;
        style.setForeground(QColor(0x6b, 0x6b, 0x6b));
        style.setFontItalic(true);
        at.insertText(reply ? QString() : QStringLiteral("\n\n"), QTextCharFormat());
        at.insertText(QStringLiteral("-- \n") + content.signature, style);
        if (reply)
            at.insertText(QStringLiteral("\n\n"), QTextCharFormat());
        // The signature joins the baseline and the document's change flag is reset; otherwise an
        // untouched window would count as modified and ask on closing.
        m_initial.body = m_body->toPlainText();
        m_body->document()->setModified(false);
    }
    m_body->moveCursor(QTextCursor::Start);
    form->addRow(m_body);

    m_sidebar = new QWidget(splitter);
    m_sidebar->setObjectName(QStringLiteral("composeSidebar"));
    m_sidebar->setMinimumWidth(200);
    m_sidebar->hide();
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(central);

    connect(m_subject, &QLineEdit::textChanged, this, &ComposeWindow::updateTitle);
    updateTitle();
    resize(760, 560);
    (content.to.isEmpty() ? static_cast<QWidget*>(m_to) : static_cast<QWidget*>(m_body))->setFocus();
}

// Emitted here, while the child widgets still exist, so that slots can read the fields. After a
// normal close this does nothing.
ComposeWindow::~ComposeWindow() { signalClosed(); }

void ComposeWindow::signalClosed()
{
    if (m_closedSignalled)
        return;
    // Set before the signal, so a slot that closes the window again cannot cause a second one.
    m_closedSignalled = true;
    Q_EMIT closed();
}

void ComposeWindow::updateTitle()
{
    //% "New Message"
    const QString title = m_subject->text().isEmpty() ? qtTrId("mailhost.compose.untitled") : m_subject->text();
    //% "Recovered: %1"
    setWindowTitle(m_recovered ? qtTrId("mailhost.compose.recovered_title").arg(title) : title);
}

void ComposeWindow::markRecovered(const QString& file)
{
    // Nothing clears this mark, so the title keeps saying recovered even after a save.
    m_recovered = true;
    m_recoveryFile = file;
    // What it holds is saved nowhere else yet.
    m_body->document()->setModified(true);
    updateTitle();
}

void ComposeWindow::endWithHost()
{
    // Only sets flags; the caller still has to close the window. The first flag makes
    // removeRecoveryFile() do nothing, the second skips the question in closeEvent().
    m_endingWithHost = true;
    m_closingForGood = true;
}

void ComposeWindow::removeRecoveryFile()
{
    if (m_recoveryFile.isEmpty() || m_endingWithHost)
        return;
    QFile::remove(m_recoveryFile);
    m_recoveryFile.clear();
}

QByteArray ComposeWindow::draftBytes() const
{
    // The plain text comes from content() and the formatting from the HTML, both under the
    // window's fixed message id.
    return composeMessage(toOutgoing(content(), m_messageId, m_body->toHtml()));
}

void ComposeWindow::savedAs(qint64 libraryId, const ComposeContent& as)
{
    m_draftId = libraryId;
    // The baseline is what was written, not what the fields hold now. If "A" was written and the
    // body is "AB" by now, the window still counts as modified.
    m_initial = as;
    if (content().body == as.body)
        m_body->document()->setModified(false);
    Q_EMIT saved(libraryId);
}

void ComposeWindow::showSidebar(bool show)
{
    m_sidebar->setVisible(show);
    if (!show)
        return;
    // Say the window is 760 wide and the views need 220 but prefer 400: the minimum becomes 220,
    // the editor gets max(460, 360) = 460, and the window grows to 460 + 400 + 24 = 884.
    const int needed = std::max(200, m_sidebar->minimumSizeHint().width());
    const int wanted = std::max(needed, m_sidebar->sizeHint().width());
    m_sidebar->setMinimumWidth(needed);
    const int editor = std::max(460, width() - wanted);
    resize(editor + wanted + 24, height());
    m_splitter->setSizes({editor, wanted});
}

ComposeContent ComposeWindow::content() const
{
    // Starting from the baseline carries over what has no field here, such as the action, the
    // original's subject and the id of the message replied to.
    ComposeContent c = m_initial;
    const QStringList from = m_from->currentData().toStringList();
    // With an empty popup there is no pair, and the baseline's account and sender stand. If the
    // store no longer knows the account, the address is kept with an empty name.
    if (from.size() == 2) {
        c.accountId = from[0];
        const auto acc = m_store->account(from[0]);
        c.from = {acc ? acc->fullName : QString(), from[1]};
    }
    c.to = parseAddressList(m_to->text());
    c.cc = parseAddressList(m_cc->text());
    c.bcc = parseAddressList(m_bcc->text());
    c.subject = m_subject->text();
    c.body = m_body->toPlainText();
    return c;
}

ComposeSessionMetadata ComposeWindow::metadata() const
{
    const ComposeContent c = content();
    ComposeSessionMetadata m;
    m.sessionID = m_sessionId;
    m.contextID = m_contextId;
    m.action = c.action;
    m.subject = c.subject;
    m.fromAddress = c.from.address;
    m.toAddresses = addressesOf(m_to);
    m.ccAddresses = addressesOf(m_cc);
    m.bccAddresses = addressesOf(m_bcc);
    m.originalSubject = c.originalSubject;
    m.originalFromAddress = c.originalFromAddress;
    return m;
}

bool ComposeWindow::isModified() const
{
    // The text comparison cannot see a change of formatting alone; the document's flag catches
    // that, and it is also how markRecovered() makes the window count as changed.
    const ComposeContent c = content();
    return c.to != m_initial.to || c.cc != m_initial.cc || c.bcc != m_initial.bcc || c.subject != m_initial.subject
           || c.body != m_initial.body || m_body->document()->isModified();
}

std::optional<qint64> ComposeWindow::write(const QString& mailbox, const QString& flags, QString* error)
{
    const ComposeContent c = content();
    if (c.accountId.isEmpty()) {
        //% "Choose an account to send from."
        if (error)
            *error = qtTrId("mailhost.compose.no_account");
        return std::nullopt;
    }
    const QByteArray raw = draftBytes();
    // m_draftId is empty until a draft exists, and from then on names the message that this write
    // replaces. It is left to the caller to update it.
    auto record = m_store->writeMessage(c.accountId, mailbox, raw, flags, m_draftId, error);
    if (!record)
        return std::nullopt;
    return record->id;
}

bool ComposeWindow::saveDraft(QString* error)
{
    const auto id = write(QStringLiteral("Drafts"), QStringLiteral("DS"), error);
    if (!id)
        return false;
    // Reached only after a successful write, so a failed save keeps the old baseline, the change
    // flag and the recovery file.
    m_draftId = id;
    m_initial = content();
    m_body->document()->setModified(false);
    removeRecoveryFile();
    Q_EMIT saved(*id);
    return true;
}

bool ComposeWindow::send(QString* error)
{
    const ComposeContent c = content();
    // A single recipient in any of the three fields is enough, Bcc included.
    if (c.to.isEmpty() && c.cc.isEmpty() && c.bcc.isEmpty()) {
        //% "Add at least one recipient."
        if (error)
            *error = qtTrId("mailhost.compose.no_recipient");
        return false;
    }
    // The saved draft (if any) becomes the sent message: same file, now in Sent.
    const auto id = write(QStringLiteral("Sent"), QStringLiteral("S"), error);
    if (!id)
        return false;
    // The original is marked as replied only once the answer is stored; an id of 0 or less means
    // there is none to mark.
    if (c.repliedToId > 0)
        m_store->changeState(c.repliedToId, StateChange{.replied = true});
    removeRecoveryFile();
    // Emitted before discard(), because closing starts the window's deletion.
    Q_EMIT sent(*id);
    discard();
    return true;
}

void ComposeWindow::discard()
{
    // Must precede close(), which runs closeEvent() at once. send() leaves the baseline alone, so
    // without this flag a message just sent could bring up the question about saving a draft.
    m_closingForGood = true;
    close();
}

void ComposeWindow::closeEvent(QCloseEvent* event)
{
    if (m_closingForGood || !isModified()) {
        event->accept();
        removeRecoveryFile(); // discarded (or saved before)
        signalClosed();
        return;
    }
    //% "Save this message as a draft?"
    const auto answer = QMessageBox::question(this, windowTitle(), qtTrId("mailhost.compose.save_question"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Cancel, like a failed save below, refuses the close: the window stays open with its content,
    // and closed() is not sent.
    if (answer == QMessageBox::Cancel) {
        event->ignore();
        return;
    }
    if (answer == QMessageBox::Save && !saveDraft()) {
        event->ignore();
        return;
    }
    event->accept();
    // Matters after Discard; after Save, saveDraft() has already removed the file and cleared its
    // path, so this does nothing.
    removeRecoveryFile();
    signalClosed();
}

} // namespace quorvane::mailhost
