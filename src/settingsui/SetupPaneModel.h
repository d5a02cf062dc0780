#pragma once

// The setup group: where the user checks and repairs what the assistant needs. It shows
// other installed copies, the compose plug-in card, the two permissions, style learning's
// controls, the mail diagnostics with the diagnostics report, and the recovery card.
//
// Nothing here waits on the main thread. The permission flags, the reset of their records and
// the scan for other copies are mail-host bus calls or file-system scans made off the main
// thread (or awaited on its event loop); the diagnostics go through the script runner's
// asynchronous form. The flags are a snapshot, read again each time the group is shown and
// after the group's own permission actions, never observed. Each diagnostic action marks
// itself busy until it ends; the last to end fills the result box. Main thread.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quorvane {

class AppSettings;
class StyleIndexerStatus;
namespace MailBridge {
struct SentMailboxCount;
}

class SetupPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mailAccessGranted READ mailAccessGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY permissionsChanged)
    Q_PROPERTY(QStringList duplicates READ duplicates NOTIFY duplicatesChanged)
    // The banner's rows, one DuplicateCopy per path, in order.
    Q_PROPERTY(QList<QObject*> duplicateRows READ duplicateRows NOTIFY duplicatesChanged)
    // Style learning, from the indexer's status.
    Q_PROPERTY(bool running READ running NOTIFY learningChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY learningChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY learningChanged)
    Q_PROPERTY(bool statusWarns READ statusWarns NOTIFY learningChanged)
    Q_PROPERTY(int progressValue READ progressValue NOTIFY learningChanged)
    Q_PROPERTY(int progressMaximum READ progressMaximum NOTIFY learningChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY learningChanged)
    Q_PROPERTY(QString sentenceText READ sentenceText NOTIFY learningChanged)
    Q_PROPERTY(QString lastIndexedText READ lastIndexedText NOTIFY learningChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY learningChanged)
    // Whenever an error is recorded, an empty one included, and no re-index runs.
    Q_PROPERTY(bool showError READ showError NOTIFY learningChanged)
    Q_PROPERTY(QString maxMessagesLabel READ maxMessagesLabel NOTIFY maxMessagesLabelChanged)
    Q_PROPERTY(int maxMessagesMinimum READ maxMessagesMinimum CONSTANT)
    Q_PROPERTY(int maxMessagesMaximum READ maxMessagesMaximum CONSTANT)
    Q_PROPERTY(int maxMessagesStep READ maxMessagesStep CONSTANT)
    // Diagnostics.
    Q_PROPERTY(QString diagnosis READ diagnosis NOTIFY diagnosisChanged)
    Q_PROPERTY(bool showDiag READ showDiag NOTIFY diagnosisChanged)
    Q_PROPERTY(bool diagnosticBusy READ diagnosticBusy NOTIFY busyChanged)
    Q_PROPERTY(bool sentCountsBusy READ sentCountsBusy NOTIFY busyChanged)
    Q_PROPERTY(bool reportBusy READ reportBusy NOTIFY busyChanged)
    // The "Calendar export" row.
    Q_PROPERTY(QObject* calendarExport READ calendarExport CONSTANT)

public:
    using Check = std::function<QCoro::Task<bool>()>;
    using Schedule = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)>;

    static constexpr std::chrono::milliseconds recheckDelay{500};

    // What the group does to the world; tests give fakes. Every asynchronous one answers on
    // the thread that awaits it.
    struct Environment {
        Check mailAutomation; // may the mail program be automated, never prompting
        Check accessibility;  // is this process trusted, never prompting
        // Asks for automation, letting the mail host ask the user; runs off the main thread.
        Check requestMailAutomation;
        // Asks for trust with the mail host's question; the answer is not used.
        std::function<QCoro::Task<>()> promptAccessibility;
        // Opens a privacy pane by its anchor.
        std::function<void(const QString& anchor)> openPane;
        // Forgets both permission decisions; runs off the main thread.
        std::function<QCoro::Task<>()> resetPermissions;
        // Paths of the other installed copies; scanned off the main thread.
        std::function<QCoro::Task<QStringList>()> duplicates;
        std::function<void(const QString& path)> reveal;
        // Starts the mail program or brings it forward; does not wait.
        std::function<void()> openMail;
        std::function<void(const QString& folder)> openFolder;
        std::function<QString()> dataFolder;
        // The mail probe's answer; throws when it could not run.
        std::function<QCoro::Task<QString>()> runDiagnostic;
        // Sent-mailbox counts per account; throws when the query failed.
        std::function<QCoro::Task<QList<MailBridge::SentMailboxCount>>()> sentCounts;
        std::function<QCoro::Task<QString>()> report;
        // Replaces the clipboard's contents with plain text.
        std::function<void(const QString& text)> copy;
        Schedule schedule;

        // The mail host's, the desktop's and the application's.
        static Environment system(AppSettings& settings);
    };

    SetupPaneModel(AppSettings& settings, StyleIndexerStatus& status, Environment environment,
                   QObject* parent = nullptr);
    ~SetupPaneModel() override;

    bool mailAccessGranted() const { return m_mailAccessGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    // Whether every permission question asked so far has been answered (or failed).
    bool permissionsAnswered() const { return m_pending == 0; }
    QStringList duplicates() const { return m_duplicates; }
    QList<QObject*> duplicateRows() const { return m_duplicateRows; }

    bool running() const;
    bool progressIndeterminate() const;
    QString progressText() const;
    bool statusWarns() const;
    int progressValue() const;
    int progressMaximum() const;
    QString counterText() const;
    QString sentenceText() const;
    QString lastIndexedText() const;
    QString errorText() const;
    bool showError() const;
    QString maxMessagesLabel() const;
    int maxMessagesMinimum() const { return 100; }
    int maxMessagesMaximum() const { return 2000; }
    int maxMessagesStep() const { return 100; }

    QString diagnosis() const { return m_diagnosis; }
    bool showDiag() const { return m_showDiag; }
    bool diagnosticBusy() const { return m_diagnosticBusy; }
    bool sentCountsBusy() const { return m_sentCountsBusy; }
    bool reportBusy() const { return m_reportBusy; }
    QObject* calendarExport() const { return m_calendarExport; }

    // The group came on screen: both flags and the other copies are read again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openMail();
    Q_INVOKABLE void requestMailAutomation();
    Q_INVOKABLE void requestAccessibility();
    Q_INVOKABLE void relaunch();
    Q_INVOKABLE void reindexNow();
    Q_INVOKABLE void stopReindex();
    Q_INVOKABLE void openDataFolder();
    Q_INVOKABLE void runDiagnostic();
    Q_INVOKABLE void listSentCounts();
    Q_INVOKABLE void sendDiagnostics();
    Q_INVOKABLE void copyDiagnosis();
    Q_INVOKABLE void resetOnboarding();
    Q_INVOKABLE void resetAndRegrant();

    // The result box's text for sent-mailbox counts.
    static QString sentCountsText(const QList<MailBridge::SentMailboxCount>& counts);
    // "mystyle.last_indexed_at" with the date in the locale's abbreviated date and short time.
    static QString lastIndexedAtText(const QDateTime& date);

Q_SIGNALS:
    void permissionsChanged();
    void permissionsAnsweredChanged();
    void duplicatesChanged();
    void learningChanged();
    void maxMessagesLabelChanged();
    void diagnosisChanged();
    void busyChanged();

private:
    void askPermissions(bool mail, bool accessibility);
    void recheckLater(bool mail, bool accessibility);
    void setDiagnosis(const QString& text);
    static QCoro::Task<> ask(QPointer<SetupPaneModel> model, Check check, bool SetupPaneModel::*flag);
    static QCoro::Task<> scanDuplicates(QPointer<SetupPaneModel> model, std::function<QCoro::Task<QStringList>()> scan);
    static QCoro::Task<> runMailAutomationRequest(QPointer<SetupPaneModel> model, Environment env);
    static QCoro::Task<> runAccessibilityPrompt(Environment env);
    static QCoro::Task<> runReset(QPointer<SetupPaneModel> model, Environment env);
    static QCoro::Task<> runDiagnosticTask(QPointer<SetupPaneModel> model, Environment env);
    static QCoro::Task<> runSentCountsTask(QPointer<SetupPaneModel> model, Environment env);
    static QCoro::Task<> runReportTask(QPointer<SetupPaneModel> model, Environment env);

    AppSettings& m_settings;
    StyleIndexerStatus& m_status;
    Environment m_env;
    bool m_mailAccessGranted = false;
    bool m_accessibilityGranted = false;
    int m_pending = 0;
    QStringList m_duplicates;
    QList<QObject*> m_duplicateRows;
    QString m_diagnosis;
    bool m_showDiag = false;
    bool m_diagnosticBusy = false;
    bool m_sentCountsBusy = false;
    bool m_reportBusy = false;
    QObject* m_calendarExport = nullptr;
};

} // namespace quorvane
