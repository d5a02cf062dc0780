/*
 * Binds the signature settings and the style indexer's status to properties without keeping
 * copies. A write goes to the settings, whose own change signal comes back as signatureChanged.
 * autoDetect hands copies of what it needs to a coroutine, which reads and splits mail on the
 * pool, then returns to store the first signature found. Detections of all models share one
 * cancellation source, which is why cancelDetections is static. The learned-style views are built
 * in the constructor and again on each version change.
 */
#include "settingsui/MyStylePaneModel.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "mail/SentMailHarvest.h"
#include "platform/text/TextAnalysis.h"
#include "foundation/PoolTask.h"
#include "settings/AppSettings.h"
#include "settings/SettingsTab.h"
#include "settingsui/SettingsHost.h"
#include "settingsui/SetupPaneModel.h"
#include "style/SignatureDetector.h"
#include "style/StyleIndexerStatus.h"

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

constexpr qint64 detectionMessagesPerAccount = 5;

// The source of the detections under way; replaced when they are cancelled. Main thread.
CancellationSource& runningDetections()
{
    static auto* source = new CancellationSource;
    return *source;
}

// Tests one UTF-16 unit, so CR LF looks like two breaks here and the caller has to join them.
bool isLineBreak(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029': return true;
    default: return false;
    }
}

} // namespace

MyStylePaneModel::Environment MyStylePaneModel::Environment::system()
{
    Environment env;
    env.sentMessages = [](const std::optional<QString>& account, const CancellationToken& token) {
        return MailBridge::sentMessages(detectionMessagesPerAccount, account, token);
    };
    env.signatureOf = [](const QString& body) { return SignatureDetector::fullSplit(body).signature; };
    env.previews = StylePreviewSources::system();
    return env;
}

MyStylePaneModel::SignatureStats MyStylePaneModel::signatureStats(const QString& signature)
{
    SignatureStats stats;
    stats.characters = graphemeCount(signature);
    const char16_t* text = reinterpret_cast<const char16_t*>(signature.utf16());
    const qsizetype size = signature.size();
    qsizetype pieceLength = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (!isLineBreak(text[i])) {
            ++pieceLength;
            continue;
        }
        if (pieceLength > 0)
            ++stats.lines;
        pieceLength = 0;
        // CR LF is one break.
        if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
    }
    if (pieceLength > 0)
        ++stats.lines;
    return stats;
}

QString MyStylePaneModel::signatureStatsText(const QString& signature)
{
    // Only an empty string counts as no signature; one made of line breaks alone goes on and
    // reports 0 lines.
    if (signature.isEmpty())
        return quorvane::tr("mystyle.no_signature");
    const SignatureStats stats = signatureStats(signature);
    return trFormat("mystyle.signature_stats", QLocale().toString(qint64(stats.lines)),
                    QLocale().toString(qint64(stats.characters)));
}

MyStylePaneModel::MyStylePaneModel(AppSettings& settings, StyleIndexerStatus& status, NotificationCenter& center,
                                   Environment environment, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_status(status)
    , m_center(center)
    , m_env(std::move(environment))
{
    connect(&m_settings, &AppSettings::userSignatureChanged, this, &MyStylePaneModel::signatureChanged);
    for (auto signal : {&StyleIndexerStatus::isRunningChanged, &StyleIndexerStatus::statusTextChanged,
                        &StyleIndexerStatus::statusColorChanged, &StyleIndexerStatus::progressCurrentChanged,
                        &StyleIndexerStatus::progressTotalChanged, &StyleIndexerStatus::lastIndexedAtChanged,
                        &StyleIndexerStatus::lastErrorChanged})
        connect(&m_status, signal, this, &MyStylePaneModel::learningChanged);
    connect(&m_status, &StyleIndexerStatus::versionChanged, this, &MyStylePaneModel::rebuildSections);
    // profile() and voice() dereference their pointers unchecked, so the first pair must exist
    // before the constructor ends.
    rebuildSections();
}

MyStylePaneModel::~MyStylePaneModel() = default;

void MyStylePaneModel::rebuildSections()
{
    // The profile comes first because the voice section is built over it. Both members are
    // switched before the signal, so a view reading them during sectionsChanged gets a matching
    // new pair. On the first call the old pointers are null.
    StyleProfilePreviewModel* oldProfile = std::exchange(m_profile, new StyleProfilePreviewModel(m_env.previews, this));
    VoicePreviewSectionModel* oldVoice = std::exchange(m_voice, new VoicePreviewSectionModel(m_env.previews, *m_profile, this));
    // A generation of the old section still running never reaches a view again.
    if (oldVoice)
        oldVoice->retire();
    Q_EMIT sectionsChanged();
    // Freed once the view has let go of them.
    if (oldVoice)
        oldVoice->deleteLater();
    if (oldProfile)
        oldProfile->deleteLater();
}

// Signature.

QString MyStylePaneModel::signature() const
{
    return m_settings.userSignature();
}

void MyStylePaneModel::setSignature(const QString& signature)
{
    if (signature != m_settings.userSignature())
        m_settings.setUserSignature(signature);
}

QString MyStylePaneModel::signatureStatsText() const
{
    return signatureStatsText(m_settings.userSignature());
}

void MyStylePaneModel::clearSignature()
{
    setSignature(QString());
}

void MyStylePaneModel::cancelDetections()
{
    // The fresh source is in place before the old one is cancelled, so a later autoDetect gets a
    // live token, while tokens handed out earlier see the cancellation.
    std::exchange(runningDetections(), CancellationSource()).cancel();
}

void MyStylePaneModel::autoDetect()
{
    // One at a time; the button shows no busy state, a press meanwhile does nothing.
    if (m_detecting)
        return;
    m_detecting = true;
    const QString name = m_settings.indexFromAccount();
    const std::optional<QString> account = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    // The task isn't kept: a QCoro coroutine starts at once and runs on after its task object is
    // destroyed. The current signature goes along for the comparison before the write.
    detect(QPointer<MyStylePaneModel>(this), QPointer<AppSettings>(&m_settings), m_env, account,
           m_settings.userSignature(), runningDetections().token());
}

// Static, with parameters by value, because it can outlive the model that started it. The
// coroutine frame holds the copies across the wait, and the QPointers turn null if their objects
// are destroyed meanwhile.
QCoro::Task<> MyStylePaneModel::detect(QPointer<MyStylePaneModel> model, QPointer<AppSettings> settings,
                                       Environment env, std::optional<QString> account, QString before,
                                       CancellationToken token)
{
    // The mail program answers slowly and the split measures text: both on the pool.
    QCoro::Task<QString> finding = runInPool([env, account, token] {
        QList<MailMessageRef> messages;
        try {
            if (env.sentMessages)
                messages = env.sentMessages(account, token);
        } catch (...) {
            messages.clear(); // detection reports nothing, a failure or a cancellation included
        }
        for (const MailMessageRef& message : messages) {
            if (token.isCancelled())
                return QString();
            // Trimmed before the test, so a signature of white space counts as none and the search
            // goes on. Halves of "", "  " and "Ann" give "Ann" from the third message, and later
            // ones are not split.
            const QString half = env.signatureOf ? TextAnalysis::trimmed(env.signatureOf(message.content)) : QString();
            if (!half.isEmpty())
                return half;
        }
        return QString();
    });
    QString found;
    try {
        found = co_await std::move(finding);
    } catch (...) {
        found.clear();
    }
    // Written even when the window has gone, but never over what the user typed meanwhile,
    // nor once quitting has begun.
    if (settings && !found.isEmpty() && !token.isCancelled() && settings->userSignature() == before)
        settings->setUserSignature(found);
    // Reached also after a failure, a cancellation or a skipped write; otherwise autoDetect would
    // stay blocked. The flag falls before the signal, so a handler may start the next detection.
    if (model) {
        model->m_detecting = false;
        Q_EMIT model->detectionFinished();
    }
}

// Style learning: the setup group's controls, read from the same status.

bool MyStylePaneModel::running() const
{
    return m_status.isRunning();
}

int MyStylePaneModel::progressValue() const
{
    return m_status.progressCurrent();
}

int MyStylePaneModel::progressMaximum() const
{
    // A total of 0 gives the range 0 to 1 instead of an empty one; a total of 40 stays 40.
    return std::max(m_status.progressTotal(), 1);
}

QString MyStylePaneModel::counterText() const
{
    return m_status.counterText();
}

QString MyStylePaneModel::statusText() const
{
    return m_status.statusText();
}

bool MyStylePaneModel::statusWarns() const
{
    return m_status.statusColor() == StyleIndexerStatus::StatusColor::yellow;
}

QString MyStylePaneModel::lastIndexedText() const
{
    return m_status.lastIndexedText();
}

bool MyStylePaneModel::showError() const
{
    return !m_status.isRunning() && m_status.lastError().has_value();
}

QString MyStylePaneModel::errorText() const
{
    return showError() ? m_status.lastErrorText() : QString();
}

void MyStylePaneModel::reindexNow()
{
    SettingsHost::requestReindex();
}

void MyStylePaneModel::stopReindex()
{
    // The host marks the status as stopping; the run itself clears the running state.
    if (SettingsHost::reindexRunning())
        SettingsHost::requestCancelReindex();
}

void MyStylePaneModel::showIndexingOptions()
{
    // SettingsViewModel observes this name and selects the tab, so both must be given the same
    // center.
    m_center.post(notifications::settingsFocusTab, notificationObject(SettingsTab::setup));
}

} // namespace quorvane
