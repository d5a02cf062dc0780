/*
 * Carries out the setup group's actions through a set of replaceable functions, the Environment,
 * whose system() version reaches the mail host, the permission records, the clipboard and the
 * timer. Actions that must wait start a coroutine nobody awaits; it holds the model through a
 * QPointer and tests that pointer before touching the model again. Results land in members first
 * and are then announced by signals. Style learning's texts and numbers are not kept here but read
 * from the indexer's status at each call, and requests to re-index, relaunch or repeat onboarding
 * go to SettingsHost.
 */
#include "settingsui/SetupPaneModel.h"

#include "settingsui/CalendarExportModel.h"

#include "foundation/Localization.h"
#include "mail/MailBridge.h"
#include "mail/MailDiagnostics.h"
#include "mail/ScriptRunner.h"
#include "mail/SentMailHarvest.h"
#include "platform/axtrust/AxTrust.h"
#include "platform/filerevealer/FileRevealer.h"
#include "platform/workspace/Workspace.h"
#include "foundation/PoolTask.h"
#include "settings/AppSettings.h"
#include "settingsui/DiagnosticsBundle.h"
#include "settingsui/DuplicateCopy.h"
#include "settingsui/SettingsHost.h"
#include "shell/InstallAudit.h"
#include "shell/Permissions.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QClipboard>
#include <QTimer>
#include <QUrl>


#include <algorithm>
#include <memory>

namespace quorvane {

namespace {

// Seconds allowed for the sent-count query; the diagnostic probe takes its budget from
// DiagnosticsBundle instead.
constexpr double sentCountsBudgetSeconds = 20;

QCoro::Task<bool> accessibilityTrusted()
{
    // The layer is held for the whole wait, even if another is installed meanwhile.
    const std::shared_ptr<AxTrust> trust = AxTrust::shared();
    // False here and true in promptAccessibility: this question must not prompt the user.
    co_return co_await trust->trustedAsync(false);
}

// Brings the mail program forward if it is running; otherwise looks up where it is installed and
// launches it there.
QCoro::Task<> openMailHost()
{
    // The runner's workspace is the one that knows the mail host; held for the whole call.
    const std::shared_ptr<ScriptRunner> runner = MailBridge::runner();
    Workspace& workspace = runner->workspace();
    QCoro::Task<QStringList> listing = workspace.runningApplicationsAsync();
    const QStringList running = co_await std::move(listing);
    if (running.contains(MailBridge::mailBundleIdentifier)) {
        QCoro::Task<> activating = workspace.activate(MailBridge::mailBundleIdentifier);
        co_await std::move(activating);
        co_return;
    }
    const std::optional<ApplicationLocation> location = workspace.applicationLocation(MailBridge::mailBundleIdentifier);
    if (!location)
        co_return; // not installed: nothing to open
    workspace.openApplication(*location, OpenConfiguration{.activates = true}, [](const std::optional<QString>&) {});
}

} // namespace

// Fills every function, so the null checks elsewhere in the model matter only for an Environment
// put together by hand. The settings must outlive the result, because report keeps their address.
SetupPaneModel::Environment SetupPaneModel::Environment::system(AppSettings& settings)
{
    Environment env;
    env.mailAutomation = &Permissions::mailAutomationAllowed;
    env.accessibility = &accessibilityTrusted;
    env.requestMailAutomation = []() -> QCoro::Task<bool> {
        // The mail host may ask the user and the probe may wait: a pool thread waits, not this one.
        QCoro::Task<bool> asking = runInPool([] { return Permissions::ensureMailAutomation(true); });
        co_return co_await std::move(asking);
    };
    env.promptAccessibility = []() -> QCoro::Task<> {
        const std::shared_ptr<AxTrust> trust = AxTrust::shared();
        QCoro::Task<bool> asking = trust->trustedAsync(true);
        (void)co_await std::move(asking);
    };
    env.openPane = [](const QString& anchor) { Permissions::openSettingsPane(anchor, anchor); };
    env.resetPermissions = []() -> QCoro::Task<> {
        // One pool task clears both records in turn, so the wait ends only when both are done.
        QCoro::Task<> resetting = runInPool([] {
            Permissions::resetAccessibilityTCC();
            Permissions::resetAutomationTCC();
        });
        co_await std::move(resetting);
    };
    env.duplicates = []() -> QCoro::Task<QStringList> {
        QCoro::Task<QStringList> scanning = runInPool([] {
            QStringList paths;
            // The URLs become local paths here, the form in which the model compares the copies
            // and hands them to reveal.
            for (const QUrl& url : InstallAudit::duplicateInstallations())
                paths << url.toLocalFile();
            return paths;
        });
        co_return co_await std::move(scanning);
    };
    env.reveal = [](const QString& path) { FileRevealer::shared()->reveal(path); };
    env.openMail = [] {
        // Runs on by itself: it holds the runner it asks and nobody waits for it.
        QCoro::Task<> opening = openMailHost();
        // Dropping the Task does not stop the work: a QCoro coroutine starts at the call and runs
        // on without its Task object.
        Q_UNUSED(opening);
    };
    env.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    env.dataFolder = [] { return StyleIndexer::sharedDataDirectory(); };
    env.runDiagnostic = []() -> QCoro::Task<QString> {
        // A local of the coroutine, so the script lives until the answer has come.
        const MailScript script = mailDiagnosticsScript();
        QCoro::Task<QString> running = MailBridge::runScriptAsync(script, DiagnosticsBundle::probeBudgetSeconds,
                                                                  /*requiresMailRunning=*/false, MailBridge::untagged,
                                                                  /*captureResult=*/false);
        co_return co_await std::move(running);
    };
    env.sentCounts = []() -> QCoro::Task<QList<MailBridge::SentMailboxCount>> {
        const MailScript script = MailBridge::sentMessageCountsScript();
        QCoro::Task<QString> running = MailBridge::runScriptAsync(script, sentCountsBudgetSeconds,
                                                                  /*requiresMailRunning=*/false);
        const QString answer = co_await std::move(running);
        co_return MailBridge::parseSentMessageCounts(answer);
    };
    AppSettings* shared = &settings;
    env.report = [shared]() -> QCoro::Task<QString> {
        // The captures of a coroutine lambda live in the lambda, not in the coroutine's frame. The
        // pointer is read before the first wait, and runReportTask() keeps its own copy of the
        // Environment until the report is done.
        QCoro::Task<QString> building = DiagnosticsBundle::build(DiagnosticsSources::system(*shared));
        co_return co_await std::move(building);
    };
    env.copy = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    env.schedule = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> step) {
        // With a context object the timer drops the step if that object is destroyed first.
        QTimer::singleShot(delay, context, std::move(step));
    };
    return env;
}

// The settings and the status are held by reference and must outlive the model. Construction
// already asks for both permissions and scans for other copies, so everything refresh() uses must
// be set before it is called at the end.
SetupPaneModel::SetupPaneModel(AppSettings& settings, StyleIndexerStatus& status, Environment environment,
                               QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_status(status)
    , m_env(std::move(environment))
{
    // Any of these status changes is passed on as learningChanged, which makes the view read all
    // style-learning properties again. A getter that comes to depend on another status value needs
    // that value's signal in this list.
    for (auto signal : {&StyleIndexerStatus::isRunningChanged, &StyleIndexerStatus::statusTextChanged,
                        &StyleIndexerStatus::statusColorChanged, &StyleIndexerStatus::progressCurrentChanged,
                        &StyleIndexerStatus::progressTotalChanged, &StyleIndexerStatus::latestSampleSentenceChanged,
                        &StyleIndexerStatus::lastIndexedAtChanged, &StyleIndexerStatus::lastErrorChanged})
        connect(&m_status, signal, this, &SetupPaneModel::learningChanged);
    connect(&m_settings, &AppSettings::maxIndexedMessagesChanged, this, &SetupPaneModel::maxMessagesLabelChanged);
    m_calendarExport = new CalendarExportModel(m_settings, {}, this);
    refresh();
}

SetupPaneModel::~SetupPaneModel() = default;

// Permissions and other copies.

void SetupPaneModel::refresh()
{
    askPermissions(true, true);
    if (m_env.duplicates)
        scanDuplicates(QPointer<SetupPaneModel>(this), m_env.duplicates);
}

// The count goes up before each question starts, because the coroutine runs at once to its first
// wait and may even finish inside this call. If both questions wait, m_pending goes 0, 1, 2 and
// returns to 0 as the answers arrive; if both answer at once it goes 0, 1, 0, 1, 0 and
// permissionsAnsweredChanged is emitted twice.
void SetupPaneModel::askPermissions(bool mail, bool accessibility)
{
    const QPointer<SetupPaneModel> self(this);
    // Each question runs on by itself; the main thread only receives the answers.
    if (mail) {
        ++m_pending;
        ask(self, m_env.mailAutomation, &SetupPaneModel::m_mailAccessGranted);
    }
    if (accessibility) {
        ++m_pending;
        ask(self, m_env.accessibility, &SetupPaneModel::m_accessibilityGranted);
    }
}

// Serves both permissions: the member pointer says which flag the answer belongs to. An empty
// check reads as not granted and is still counted as answered.
QCoro::Task<> SetupPaneModel::ask(QPointer<SetupPaneModel> model, Check check, bool SetupPaneModel::*flag)
{
    bool granted = false;
    try {
        if (check) {
            // The check is the coroutine's own copy, so the function and its captures stay alive
            // during the wait.
            QCoro::Task<bool> asking = check();
            granted = co_await std::move(asking);
        }
    } catch (...) {
        granted = false; // a question that failed says nothing: the flag reads false
    }
    // The pane may have gone while the answer was on its way.
    if (!model)
        co_return;
    // Counted down before any signal, so a slot that calls permissionsAnswered() already gets the
    // new state.
    --model->m_pending;
    if (model->*flag != granted) {
        model->*flag = granted;
        Q_EMIT model->permissionsChanged();
    }
    if (model->m_pending == 0)
        Q_EMIT model->permissionsAnsweredChanged();
}

QCoro::Task<> SetupPaneModel::scanDuplicates(QPointer<SetupPaneModel> model,
                                             std::function<QCoro::Task<QStringList>()> scan)
{
    QStringList paths;
    try {
        QCoro::Task<QStringList> scanning = scan();
        paths = co_await std::move(scanning);
    } catch (...) {
        paths.clear(); // nothing to report
    }
    // An unchanged list keeps its present rows, so a refresh does not rebuild the banner. The
    // comparison includes order: the same paths in another order build new rows.
    if (!model || model->m_duplicates == paths)
        co_return;
    model->m_duplicates = paths;
    // Paths and rows are both replaced before duplicatesChanged, the one signal their properties
    // share, so a reader finds them matching. Going from one copy to none, old holds the single
    // row, both lists are empty at the signal, and the row is then deleted from the event loop.
    const QList<QObject*> old = std::exchange(model->m_duplicateRows, {});
    for (const QString& path : paths)
        model->m_duplicateRows << new DuplicateCopy(path, model->m_env.reveal, model);
    Q_EMIT model->duplicatesChanged();
    // The view may still hold the old rows until it has taken the new list.
    for (QObject* row : old)
        row->deleteLater();
}

void SetupPaneModel::openMail()
{
    if (m_env.openMail)
        m_env.openMail();
}

// Looks once more after recheckDelay, 500 ms, and does not poll: a decision the user makes later
// than that is read when refresh() or another permission action asks again.
void SetupPaneModel::recheckLater(bool mail, bool accessibility)
{
    if (!m_env.schedule)
        return;
    const QPointer<SetupPaneModel> self(this);
    // The pointer is tested as well as the context passed, so the step also holds for a schedule
    // function that ignores its context.
    m_env.schedule(recheckDelay, this, [self, mail, accessibility] {
        if (self)
            self->askPermissions(mail, accessibility);
    });
}

void SetupPaneModel::requestMailAutomation()
{
    runMailAutomationRequest(QPointer<SetupPaneModel>(this), m_env);
}

// The Environment is taken by value because m_env goes away with the model while the request may
// still be waiting. The request's own answer sets the flag, so no re-check is scheduled and
// m_pending is not involved. A missing function or a failure reads as not granted.
QCoro::Task<> SetupPaneModel::runMailAutomationRequest(QPointer<SetupPaneModel> model, Environment env)
{
    bool granted = false;
    try {
        if (env.requestMailAutomation) {
            QCoro::Task<bool> asking = env.requestMailAutomation();
            granted = co_await std::move(asking);
        }
    } catch (...) {
        granted = false;
    }
    // Leaving here also skips the privacy pane: a request that outlives the model opens nothing.
    if (!model)
        co_return;
    if (model->m_mailAccessGranted != granted) {
        model->m_mailAccessGranted = granted;
        Q_EMIT model->permissionsChanged();
    }
    // The pane opens whatever the answer, so the user sees where it is kept.
    if (env.openPane)
        env.openPane(Permissions::automationAnchor);
}

// Does not wait for the prompt's answer: the pane opens once the prompt coroutine has reached its
// first wait, and only the accessibility flag is read again afterwards.
void SetupPaneModel::requestAccessibility()
{
    runAccessibilityPrompt(m_env);
    if (m_env.openPane)
        m_env.openPane(Permissions::accessibilityAnchor);
    recheckLater(false, true);
}

// Takes no model pointer, since it neither reads nor writes the model; only its copy of the
// Environment has to last.
QCoro::Task<> SetupPaneModel::runAccessibilityPrompt(Environment env)
{
    try {
        if (env.promptAccessibility) {
            QCoro::Task<> asking = env.promptAccessibility();
            co_await std::move(asking);
        }
    } catch (...) {
        // The answer is not used; the re-check reads the trust again.
    }
}

void SetupPaneModel::relaunch()
{
    SettingsHost::requestRelaunch();
}

void SetupPaneModel::resetAndRegrant()
{
    runReset(QPointer<SetupPaneModel>(this), m_env);
}

// The order matters: the pane opens and the re-check is scheduled only after the reset has ended,
// so neither shows the state from before it. The reset covers both permissions, hence both flags
// are asked again, although only the accessibility pane is opened.
QCoro::Task<> SetupPaneModel::runReset(QPointer<SetupPaneModel> model, Environment env)
{
    try {
        if (env.resetPermissions) {
            QCoro::Task<> resetting = env.resetPermissions();
            co_await std::move(resetting);
        }
    } catch (...) {
        // A reset that failed shows nothing here; the re-check tells the state.
    }
    if (!model)
        co_return;
    if (env.openPane)
        env.openPane(Permissions::accessibilityAnchor);
    model->recheckLater(true, true);
}

void SetupPaneModel::resetOnboarding()
{
    // Cleared before the request, so whatever answers it already finds onboarding not completed.
    m_settings.setHasCompletedOnboarding(false);
    SettingsHost::requestOnboarding();
}

// Style learning.

bool SetupPaneModel::running() const
{
    return m_status.isRunning();
}

// Below 1 there is no total to measure progress against, so no proportion can be shown.
bool SetupPaneModel::progressIndeterminate() const
{
    return m_status.progressTotal() < 1;
}

QString SetupPaneModel::progressText() const
{
    return m_status.runningText();
}

// Only yellow counts; every other status colour reads as no warning.
bool SetupPaneModel::statusWarns() const
{
    return m_status.statusColor() == StyleIndexerStatus::StatusColor::yellow;
}

int SetupPaneModel::progressValue() const
{
    return m_status.progressCurrent();
}

// At least 1, so the bar's range is not empty while the total is unknown. A total of 0 gives 1
// here together with an indeterminate bar; a total of 200 gives 200 and a measured one.
int SetupPaneModel::progressMaximum() const
{
    return std::max(m_status.progressTotal(), 1);
}

QString SetupPaneModel::counterText() const
{
    return m_status.counterText();
}

QString SetupPaneModel::sentenceText() const
{
    return m_status.quotedSampleSentence();
}

QString SetupPaneModel::lastIndexedText() const
{
    return m_status.lastIndexedText();
}

QString SetupPaneModel::errorText() const
{
    // Shown only while idle.
    return m_status.isRunning() ? QString() : m_status.lastErrorText();
}

// Tests the record itself, not its text, so this can be true while errorText() is empty. A running
// re-index hides the error without clearing the record.
bool SetupPaneModel::showError() const
{
    return !m_status.isRunning() && m_status.lastError().has_value();
}

QString SetupPaneModel::maxMessagesLabel() const
{
    return trFormat("setup.max_messages_label", m_settings.maxIndexedMessages());
}

QString SetupPaneModel::lastIndexedAtText(const QDateTime& date)
{
    return StyleIndexerStatus::lastIndexedText(date);
}

void SetupPaneModel::reindexNow()
{
    SettingsHost::requestReindex();
}

void SetupPaneModel::stopReindex()
{
    // Without a running task there is nothing to stop; the host says "stopping" itself.
    if (SettingsHost::reindexRunning())
        SettingsHost::requestCancelReindex();
}

void SetupPaneModel::openDataFolder()
{
    // One function names the folder and the other opens it; with either missing, nothing happens.
    if (m_env.openFolder && m_env.dataFolder)
        m_env.openFolder(m_env.dataFolder());
}

// Diagnostics.

void SetupPaneModel::setDiagnosis(const QString& text)
{
    // The three diagnostic actions all write their result through here. The box is never hidden
    // again once it has been shown, and an empty text shows it too.
    m_diagnosis = text;
    m_showDiag = true;
    Q_EMIT diagnosisChanged();
}

// A header line followed by one row per mailbox; an empty list gets a message of its own instead.
// A negative count means there is no number and prints as a dash, while zero is a real count: 12,
// 0 and -1 print as 12, 0 and a dash.
QString SetupPaneModel::sentCountsText(const QList<MailBridge::SentMailboxCount>& counts)
{
    if (counts.isEmpty())
        return quorvane::tr("setup.diagnose_sent_empty");
    QStringList lines{quorvane::tr("setup.diagnose_sent_header")};
    for (const MailBridge::SentMailboxCount& count : counts)
        lines << trFormat("setup.diagnose_sent_row", count.account,
                          count.count < 0 ? QStringLiteral("\u2014") : QString::number(count.count),
                          count.sentMailboxName);
    return lines.join(QLatin1Char('\n'));
}

// A second call while the probe runs is ignored. Each diagnostic action has its own busy flag, so
// different ones may overlap.
void SetupPaneModel::runDiagnostic()
{
    if (m_diagnosticBusy)
        return;
    // Raised before the task starts, because the task may end inside the call; raised afterwards,
    // the flag would then stay on.
    m_diagnosticBusy = true;
    Q_EMIT busyChanged();
    runDiagnosticTask(QPointer<SetupPaneModel>(this), m_env);
}

QCoro::Task<> SetupPaneModel::runDiagnosticTask(QPointer<SetupPaneModel> model, Environment env)
{
    QString text;
    try {
        // A missing probe takes the same way as a failed one, so the box gets the failure text and
        // not an empty result.
        if (!env.runDiagnostic)
            throw std::runtime_error("no probe");
        QCoro::Task<QString> running = env.runDiagnostic();
        text = co_await std::move(running);
    } catch (...) {
        text = quorvane::tr("alert.diagnose_failed");
    }
    if (!model)
        co_return;
    // Success and failure both arrive here, so the action cannot stay busy while the model lives.
    model->m_diagnosticBusy = false;
    Q_EMIT model->busyChanged();
    model->setDiagnosis(text);
}

void SetupPaneModel::listSentCounts()
{
    if (m_sentCountsBusy)
        return;
    m_sentCountsBusy = true;
    Q_EMIT busyChanged();
    runSentCountsTask(QPointer<SetupPaneModel>(this), m_env);
}

// A missing function, a failed query and an empty answer all leave the list empty, so the box
// shows the same message for the three.
QCoro::Task<> SetupPaneModel::runSentCountsTask(QPointer<SetupPaneModel> model, Environment env)
{
    QList<MailBridge::SentMailboxCount> counts;
    try {
        if (env.sentCounts) {
            QCoro::Task<QList<MailBridge::SentMailboxCount>> counting = env.sentCounts();
            counts = co_await std::move(counting);
        }
    } catch (...) {
        counts.clear(); // a failed query reads like an account list without entries
    }
    if (!model)
        co_return;
    model->m_sentCountsBusy = false;
    Q_EMIT model->busyChanged();
    model->setDiagnosis(sentCountsText(counts));
}

// Nothing is transmitted here: passing the finished report on is left to the user.
void SetupPaneModel::sendDiagnostics()
{
    if (m_reportBusy)
        return;
    m_reportBusy = true;
    Q_EMIT busyChanged();
    runReportTask(QPointer<SetupPaneModel>(this), m_env);
}

QCoro::Task<> SetupPaneModel::runReportTask(QPointer<SetupPaneModel> model, Environment env)
{
    QString report;
    if (env.report) {
        QCoro::Task<QString> building = env.report();
        report = co_await std::move(building);
    }
    if (!model)
        co_return;
    model->m_reportBusy = false;
    Q_EMIT model->busyChanged();
    // Delivered twice: ready to paste, and in the box to read first.
    if (env.copy)
        env.copy(report);
    model->setDiagnosis(report);
}

// Copies what the box holds, whichever action filled it last. Before the first result the text is
// empty and showDiag() is false.
void SetupPaneModel::copyDiagnosis()
{
    if (m_env.copy)
        m_env.copy(m_diagnosis);
}

} // namespace quorvane
