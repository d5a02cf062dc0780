/*
 * Sets up the mail host and runs its life from start to end on the main thread. The constructor
 * creates the shared services and registers the script families, whose callbacks lead back here to
 * open, find and show windows. Compose windows all come from one function and are tracked by
 * guarded pointers, which turn null when a window is deleted. Saving takes a snapshot of the
 * changed windows, writes it on a worker thread and brings the results back to the main thread.
 * Both ends of a session, by signal and by logout, build on that save, and the next start reopens
 * what was kept as files.
 */
#include "mailhost/ui/Host.h"

#include "mailhost/core/ComposeFamilies.h"
#include "mailhost/core/ComposeRecovery.h"
#include "mailhost/core/EndSignals.h"
#include "mailhost/core/FollowUpFamilies.h"
#include "mailhost/core/HarvestFamilies.h"
#include "mailhost/core/IdentityFamilies.h"
#include "mailhost/core/InboxResetFamilies.h"
#include "mailhost/core/MailRules.h"
#include "mailhost/core/MailStore.h"
#include "mailhost/core/MessageFamilies.h"
#include "mailhost/core/RuleStore.h"
#include "mailhost/core/ScanFamilies.h"
#include "mailhost/core/ScriptEndpoint.h"
#include "mailhost/core/SelectionModel.h"
#include "mailhost/ui/AxTree.h"
#include "mailhost/ui/ComposePlugins.h"
#include "mailhost/ui/ComposeWindow.h"
#include "mailhost/ui/DiagnosticsFamily.h"
#include "mailhost/ui/KeyInjector.h"
#include "mailhost/ui/MainWindow.h"
#include "mailhost/ui/PrivacySettingsWindow.h"
#include "mailhost/ui/WindowPlacement.h"
#include "mailhost/ui/WindowRegistry.h"

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <algorithm>

namespace quorvane::mailhost {

namespace {

// Works once per process. Without an application object it returns before setting the flag, so a
// host created later can still install the texts.
void installTranslations()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    // Set before the load, so a missing translation file is not tried again.
    installed = true;
    // Owned by the application rather than the host, because the texts are installed for the whole
    // process.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral(":/i18n/mailhost/mailhost.qm")))
        QCoreApplication::installTranslator(translator);
}

} // namespace

// The order matters: the store and selection are handed to the endpoint and the viewer, and the
// registry to the accessibility tree and the key injector, so each must exist first. Translations
// come before all of them because the viewer looks up its texts while it is built.
Host::Host(const HostConfig& config, const QString& dataDir, QObject* parent) : QObject(parent), m_dataDir(dataDir)
{
    installTranslations();
    // The filter is a child of the host, and Qt stops calling a filter once it is destroyed.
    if (qApp)
        qApp->installEventFilter(new ScreenFit(this));
    m_store = new MailStore(config, dataDir, this);
    m_selection = new SelectionModel(this);
    m_consent = new ConsentStore(dataDir + QStringLiteral("/consent.json"), this);
    m_gate = new ConsentGate(m_consent, this);
    m_scripts = new ScriptEndpoint(m_store, m_selection, this);
    m_windows = new WindowRegistry(this);
    m_ax = new AxTree(m_windows, this);
    m_keys = new KeyInjector(m_windows, this);
    m_plugins = new ComposePlugins(this);
    m_main = new MainWindow(m_store, m_selection);
    // Closing the viewer only hides it. The raw pointer is used later to show messages and to
    // parent prompts, so the window must last until the destructor deletes it.
    m_main->setAttribute(Qt::WA_DeleteOnClose, false);
    m_windows->add(m_main);
    connect(m_main, &MainWindow::replyRequested, this, [this](qint64 id, bool all) { openReply(id, all); });
    connect(m_main, &MainWindow::newMessageRequested, this, [this] { openNewMessage({}, {}, {}); });
    connect(m_main, &MainWindow::privacySettingsRequested, this, [this] { showPrivacySettings(ConsentStore::kAutomation); });
    // Opening a message shows it selected in the viewer, brought to the front.
    const auto showMessage = [this](qint64 id) {
        m_selection->request({id});
        m_main->show();
        m_main->raise();
        m_main->activateWindow();
    };
    auto rules = std::make_shared<RuleStore>(dataDir + u'/' + RuleStore::fileName());
    addMessageFamilies(*m_scripts, rules, showMessage);
    // Newly delivered mail meets the rules on the indexing thread, before the run is
    // reported finished.
    connect(m_store, &MailStore::newInboxMail, m_store, [store = m_store, rules](const QList<qint64>& ids) {
        // The rules are asked for at each delivery rather than captured once. This runs on the
        // thread that emits the signal, so it must not touch widgets.
        applyRulesToNewMail(*store, rules->rules(), ids);
    }, Qt::DirectConnection);
    addInboxResetFamilies(*m_scripts, showMessage);
    addComposeFamilies(*m_scripts, composeWindowAccess());
    addHarvestFamilies(*m_scripts);
    addFollowUpFamilies(*m_scripts);
    addIdentityFamilies(*m_scripts);
    m_scripts->addFamily(std::make_unique<DiagnosticsFamily>(this));
    addScanFamilies(*m_scripts, [this] {
        // Read at the time of the call, so the answer follows whatever the viewer shows then.
        return ViewerState{m_main->isVisible(), m_main->currentAccount(), m_main->currentMailbox()};
    });
}

// Stops the threads first, then deletes the windows, which have no parent. The store, selection
// and registry are children of the host, deleted by the QObject destructor after this body, so
// they still exist while the windows go.
Host::~Host()
{
    // The script thread uses the store, which is destroyed before the endpoint.
    m_scripts->shutdown();
    // The saver writes through the store, so it is waited for here, for at most 2800 ms.
    if (m_saver)
        m_saver->wait(std::chrono::milliseconds(kEndBound).count());
    delete m_privacy.data();
    for (const auto& w : m_compose)
        if (w)
            delete w.data();
    delete m_main;
}

// The viewer is shown first, so recovered compose windows open after it and come up in front.
void Host::start()
{
    m_main->show();
    m_windows->activate(m_main);
    reopenRecovered();
    m_store->startIndexing();
}

// Opens one window for each file found. The file itself stays on disk here; the window is told its
// path, and also the id of its earlier draft, so that a later save can replace that draft instead
// of adding a second one.
void Host::reopenRecovered()
{
    for (const RecoveredCompose& r : readRecoveryFiles(m_dataDir)) {
        ComposeWindow* window = openCompose(r.content);
        window->setDraftId(r.draftId);
        window->markRecovered(r.path);
    }
}

// Works in three stages: copy what the windows hold on the main thread, write it on a worker, then
// settle the windows on the main thread. The callback may run before this returns, when nothing
// has changed, or much later.
void Host::saveChangedCompose(QDeadlineTimer deadline, std::function<void()> done)
{
    if (m_saver) {
        // One save at a time: what changed meanwhile is handled after the one under way.
        m_afterSave << [this, deadline, done] { saveChangedCompose(deadline, done); };
        return;
    }
    // All the worker needs for one window, held by value, because widgets may be used only on the
    // main thread.
    struct Work {
        QString accountId;
        QByteArray draft;
        std::optional<qint64> draftId;
        QString recoveryFile;
        QByteArray recovery;
    };
    // If both fields stay empty, neither the draft nor the file was written, and the window is
    // left as it was.
    struct Outcome {
        std::optional<qint64> draftId;
        QString recoveryFile;
    };
    QList<Work> work;
    // These lists share one index with the work and the outcomes: entry i is the same window in
    // each. The pointers are guarded because the user may close a window while its content is
    // being written.
    QList<QPointer<ComposeWindow>> windows;
    QList<ComposeContent> contents;
    for (ComposeWindow* w : composeWindows()) {
        if (!w->isModified())
            continue;
        const ComposeContent c = w->content();
        const QByteArray draft = w->draftBytes();
        // The recovery bytes are built now although they are needed only if the draft fails, as
        // the worker cannot go back to the window for them.
        work.append({c.accountId, draft, w->draftId(), w->recoveryFile(), recoveryFileBytes(c, w->draftId(), draft)});
        windows << w;
        contents << c;
    }
    if (work.isEmpty()) {
        // Called directly, before this function returns; the logout path checks for that.
        if (done)
            done();
        return;
    }
    // Sized up front, so the worker fills existing entries. The main thread reads them only after
    // the thread has finished, which is why no lock is needed.
    auto outcomes = std::make_shared<QList<Outcome>>(work.size());
    // The writes are durable (fsync, rename): never on the main thread.
    QThread* saver = QThread::create([store = m_store, dataDir = m_dataDir, work, deadline, outcomes] {
        // A draft is tried only while time is left to keep the message as a file after it.
        constexpr qint64 kFileReserveMs = 600;
        for (qsizetype i = 0; i < work.size(); ++i) {
            const Work& w = work[i];
            Outcome& outcome = (*outcomes)[i];
            QString error = QStringLiteral("no time left");
            // Ending on a signal allows 2800 - 800 = 2000 ms, so a draft is started only in the
            // first 1400 ms or so, while more than 600 ms remain. A message without an account has
            // no Drafts to go to and becomes a file at once.
            if (!w.accountId.isEmpty() && deadline.remainingTime() > kFileReserveMs) {
                if (const auto saved = store->writeMessage(w.accountId, QStringLiteral("Drafts"), w.draft,
                                                           QStringLiteral("DS"), w.draftId, &error)) {
                    outcome.draftId = saved->id;
                    // Removed only after the draft is written, so the message is on disk in one
                    // form or the other throughout. Left in place, the file would be reopened at
                    // the next start.
                    if (!w.recoveryFile.isEmpty())
                        QFile::remove(w.recoveryFile);
                    continue;
                }
            }
            // A window that already has a file writes to it again, so it does not leave two
            // behind.
            const QString path = w.recoveryFile.isEmpty() ? newRecoveryPath(dataDir) : w.recoveryFile;
            QString fileError;
            // This is tried even when the deadline has passed, being the last way to keep the
            // message. The file holds the message itself, hence owner-only access.
            if (tryWriteFileAtomically(path, w.recovery, {.ownerOnly = true, .durable = true}, &fileError)) {
                outcome.recoveryFile = path;
                logLine(QStringLiteral("mail host: a compose window's draft could not be saved (%1); kept as %2")
                            .arg(error, QFileInfo(path).fileName()));
            } else {
                logLine(QStringLiteral("mail host: a compose window's draft could not be saved (%1), nor kept (%2)")
                            .arg(error, fileError));
            }
        }
    });
    // Set before the thread starts; from here on further calls are queued.
    m_saver = saver;
    // With the host as context, this runs on the host's thread and not on the worker, so it may
    // touch the windows.
    connect(saver, &QThread::finished, this, [this, saver, windows, contents, outcomes, done] {
        saver->deleteLater();
        // Cleared before the callbacks, so that one of them asking for another save starts it
        // instead of queueing behind a thread that has ended.
        m_saver = nullptr;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            ComposeWindow* w = windows[i];
            const Outcome& outcome = (*outcomes)[i];
            if (!w)
                continue;
            if (outcome.draftId) {
                w->setRecoveryFile({});
                // The window gets the content as it was at the snapshot, not as it is now, because
                // the user may have typed on during the write.
                w->savedAs(*outcome.draftId, contents[i]);
            } else if (!outcome.recoveryFile.isEmpty()) {
                // Remembered so that the next save overwrites this file, or removes it once a
                // draft succeeds. The window is not told it was saved.
                w->setRecoveryFile(outcome.recoveryFile);
            }
        }
        if (done)
            done();
        // The list is emptied before it is walked: the first entry may start a new save, and the
        // later ones then add themselves to the list again.
        for (const auto& next : std::exchange(m_afterSave, {}))
            next();
    });
    saver->start();
}

// A second signal changes nothing, since the flag is never reset.
void Host::endSession(int signal)
{
    if (m_ending)
        return;
    m_ending = true;
    // Armed before the save, so that the time spent writing counts towards the bound.
    armExitWatchdog(kEndBound);
    logLine(QStringLiteral("mail host: ending on signal %1").arg(signal));
    // The writes get most of the bound; the rest is for ending the script thread and the bus.
    saveChangedCompose(QDeadlineTimer(kEndBound - std::chrono::milliseconds(800)), [this] {
        // By now each window has its draft id or recovery file recorded.
        for (ComposeWindow* w : composeWindows())
            w->endWithHost();
        // Every event loop ends, a question on screen included.
        QCoreApplication::exit(0);
    });
}

void Host::saveForLogout()
{
    // The session manager goes on once this returns: wait for the writes, with the event
    // loop running so the windows stay live.
    struct Wait {
        // Tells a callback that ran at once from one still to come.
        bool done = false;
        QEventLoop loop;
    };
    // Shared with the callback, which may run after the timeout below has let this function
    // return.
    auto wait = std::make_shared<Wait>();
    saveChangedCompose(QDeadlineTimer(kEndBound - std::chrono::milliseconds(800)), [wait] {
        wait->done = true;
        wait->loop.quit();
    });
    // With nothing to save the callback has already run. Its quit came before the loop started and
    // would not stop it, so entering the loop now would wait out the full bound.
    if (wait->done)
        return;
    // Ends the wait after 2800 ms even if the save is still going, for instance because it was
    // queued behind another.
    QTimer::singleShot(kEndBound, &wait->loop, &QEventLoop::quit);
    wait->loop.exec();
}

void Host::loadPlugins(const QString& folder) { m_plugins->load(folder); }

// The common path for new messages, replies and recovered ones, which gives each window its
// plug-ins before it is shown.
ComposeWindow* Host::openCompose(const ComposeContent& content, bool activate)
{
    auto* window = new ComposeWindow(m_store, content);
    // Entries are not taken out when a window closes; they turn null and are skipped by readers.
    m_compose << window;
    m_plugins->attach(window);
    if (activate) {
        m_windows->add(window);
        window->show();
        m_windows->activate(window);
        return window;
    }
    // Behind the user's work: the window that was active stays (or becomes again) active.
    QWidget* previous = QApplication::activeWindow();
    m_windows->addBehind(window);
    // Must be set before the window is shown to have an effect.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    // Null when no window of this program was active; then none is activated, and the user's other
    // program keeps the focus.
    if (previous && previous != window)
        m_windows->activate(previous);
    return window;
}

// Returns null when the message or its account is unknown. The error text is optional, as the
// viewer and the script callbacks do not ask for it.
ComposeWindow* Host::openReply(qint64 id, bool replyAll, QString* error, bool activate)
{
    const auto record = m_store->message(id);
    const auto account = record ? m_store->account(record->accountId) : std::nullopt;
    if (!record || !account) {
        if (error)
            *error = QStringLiteral("No such message.");
        return nullptr;
    }
    const ParsedMessage parsed = m_store->parsed(id);
    return openCompose(buildReply(*record, parsed, *account, replyAll), activate);
}

ComposeWindow* Host::openNewMessage(const QStringList& to, const QString& subject, const QString& body,
                                    const QString& accountId)
{
    ComposeContent c;
    std::optional<Account> account = m_store->account(accountId);
    // An empty or unknown account id falls back to the first account. With no accounts at all the
    // window still opens, without a sender, and a save can then keep the message only as a file.
    if (!account && !m_store->accounts().isEmpty())
        account = m_store->accounts().first();
    if (account) {
        c.accountId = account->id;
        // value(0) gives an empty address, where indexing would fail on an account that has none.
        c.from = {account->fullName, account->addresses.value(0)};
        c.signature = account->signature;
    }
    for (const QString& t : to)
        c.to << parseAddressList(t);
    c.subject = subject;
    c.body = body;
    return openCompose(c);
}

// True means only that closing will begin from the event loop, after this call has returned; the
// user can still cancel it.
bool Host::requestQuit()
{
    // A question on screen (a consent prompt, a save question) must be answered first.
    if (QApplication::activeModalWidget())
        return false;
    QTimer::singleShot(0, this, [] {
        // Compose windows with changes ask whether to save; a cancel keeps the host running.
        QApplication::closeAllWindows();
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Checks for visible windows, not existing ones, because the closed viewer is only hidden
        // and stays in the list.
        if (std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }))
            QCoreApplication::quit();
    });
    return true;
}

ComposeWindowAccess Host::composeWindowAccess()
{
    // Handles are window addresses, used only while the window is still open.
    auto find = [this](quintptr handle) -> ComposeWindow* {
        // The handle is compared with the open windows and never turned back into a pointer, so
        // the handle of a deleted window is not followed.
        for (ComposeWindow* w : composeWindows())
            if (quintptr(w) == handle)
                return w;
        return nullptr;
    };
    ComposeWindowAccess access;
    access.openWindows = [this] {
        QList<std::pair<quintptr, QString>> out;
        for (ComposeWindow* w : composeWindows())
            out.append({quintptr(w), w->subjectField()->text()});
        return out;
    };
    access.openReply = [this](qint64 id, bool replyAll, bool activate) {
        return openReply(id, replyAll, nullptr, activate) != nullptr;
    };
    access.bringToFront = [this, find](quintptr handle) {
        // A handle that matches no open window does nothing, here and in discard.
        if (ComposeWindow* w = find(handle))
            m_windows->activate(w);
    };
    access.discard = [find](quintptr handle) {
        if (ComposeWindow* w = find(handle))
            w->discard();
    };
    access.openNewMessage = [this](const QStringList& to, const QString& subject, const QString& body) {
        openNewMessage(to, subject, body);
    };
    return access;
}

// Lists the live windows in the order they were opened. The pointers are plain, so use them before
// control returns to the event loop, where a window may be deleted.
QList<ComposeWindow*> Host::composeWindows() const
{
    QList<ComposeWindow*> out;
    for (const auto& w : m_compose)
        if (w)
            out << w.data();
    return out;
}

PrivacySettingsWindow* Host::showPrivacySettings(const QString& service)
{
    // Like the desktop's own settings, this window is not one of the mail windows that
    // clients see through the accessibility tree or count as "frontmost".
    if (!m_privacy)
        m_privacy = new PrivacySettingsWindow(m_consent);
    m_privacy->showPane(service);
    m_privacy->show();
    m_privacy->raise();
    m_privacy->activateWindow();
    return m_privacy;
}

void Host::useWindowPrompts()
{
    // The prompter returns at once and the answer comes later, from one of the two handlers below.
    m_gate->setPrompter([this](const QString& service, const ClientIdentity& client, ConsentGate::Answer answer) {
        auto* box = new QMessageBox(m_main);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setIcon(QMessageBox::Question);
        box->setWindowTitle(m_main->windowTitle());
        if (service == ConsentStore::kAccessibility) {
            //% "“%1” wants to read and change the Mail Host’s windows and send it keystrokes."
            box->setText(qtTrId("mailhost.consent.accessibility").arg(client.displayName));
        } else {
            //% "“%1” wants access to control the Mail Host."
            box->setText(qtTrId("mailhost.consent.automation").arg(client.displayName));
            //% "Allowing control will provide access to your messages and mailboxes and to the actions carried out within them."
            box->setInformativeText(qtTrId("mailhost.consent.automation_detail"));
        }
        //% "Don’t Allow"
        QPushButton* deny = box->addButton(qtTrId("mailhost.consent.deny"), QMessageBox::RejectRole);
        //% "Allow"
        QPushButton* allow = box->addButton(qtTrId("mailhost.consent.allow"), QMessageBox::AcceptRole);
        // Return and Escape both refuse, so access is given only by choosing Allow.
        box->setDefaultButton(deny);
        box->setEscapeButton(deny);
        // Shared by both handlers: the box is destroyed after a button click too, and without the
        // flag an Allow would be followed by a refusal.
        auto answered = std::make_shared<bool>(false);
        connect(box, &QMessageBox::buttonClicked, box, [answer, allow, answered](QAbstractButton* b) {
            *answered = true;
            answer(b == allow);
        });
        // The host is the context because the box is already being destroyed. Deleting the viewer
        // deletes its open boxes, which then also answer no.
        connect(box, &QObject::destroyed, this, [answer, answered] {
            if (!*answered)
                answer(false); // closed without an answer counts as "don't allow"
        });
        Q_UNUSED(deny);
        box->setWindowModality(Qt::NonModal);
        box->show();
        m_windows->activate(m_main);
        // Comes last, so the question ends up above the viewer just activated.
        box->raise();
    });
}

} // namespace quorvane::mailhost
