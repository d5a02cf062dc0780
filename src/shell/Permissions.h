#pragma once

// The two permissions the application needs from the mail program (automation, and the
// accessibility trust that lets it read and write compose windows), the links to the panes
// where the user grants them, the reset of their records, and relaunching the application.
//
// The records are the mail host's (platform/consent, platform/axtrust); the panes open
// through platform/settingsopener.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quorvane {

class Permissions {
public:
    Permissions() = delete;

    static inline const QString modernPanePrefix =
        QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?");
    static inline const QString legacyPanePrefix =
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
    static inline const QString automationAnchor = QStringLiteral("Privacy_Automation");
    static inline const QString accessibilityAnchor = QStringLiteral("Privacy_Accessibility");
    static inline const QString microphoneAnchor = QStringLiteral("Privacy_Microphone");
    static inline const QString speechRecognitionAnchor = QStringLiteral("Privacy_SpeechRecognition");

    static constexpr std::chrono::seconds probeBudget{5};
    static constexpr std::chrono::milliseconds relaunchQuitDelay{400};

    // Whether the mail program may be automated. Without `prompt` it asks the mail
    // program's records and returns at once. With `prompt` an undecided user is asked, and
    // when the records cannot say (the mail program is not running, or did not answer) the
    // probe runs with a 5-second budget; the thread blocks meanwhile (never the main one).
    // A refusal is final: no probe runs then.
    static bool ensureMailAutomation(bool prompt);
    // What the mail program's records say, without asking anyone and without blocking: the
    // answer arrives through the calling thread's event loop (the main thread's way).
    static QCoro::Task<bool> mailAutomationAllowed();

    // Opens a privacy pane: the modern link, else the legacy one, else hands the modern
    // link's text to the desktop's open tool. Main thread; returns at once, the attempts
    // follow one another as the mail program answers.
    static void openSettingsPane(const QString& modernAnchor, const QString& legacyAnchor);

    // Forget the user's decisions about this application (the next use asks again);
    // each returns when the records are reset, so worker threads only.
    static void resetAccessibilityTCC();
    static void resetAutomationTCC();
    // The accessibility reset for the main thread: returns at once, the mail program carries
    // it out before any later request of this process.
    static void resetAccessibilityTCCInBackground();

    // Starts a new instance, handing it this process's id (see RelaunchHandoff) so that it
    // waits for this one to end, and terminates this one 0.4 seconds later. When the new
    // instance could not be started this one keeps running (quitting would leave the user
    // with none) and the answer is false, for the caller to say so. Main thread.
    static bool relaunch();

    // The steps of a relaunch, replaceable in tests.
    struct RelaunchSteps {
        // Starts a program detached; false when it could not be started.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // Runs `step` on the main thread after `delay`.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> step)> schedule;
        // Asks the application to terminate.
        std::function<void()> terminate;

        static RelaunchSteps system();
    };
    static bool relaunch(const RelaunchSteps& steps);
    // How the relaunch starts the new instance: in this process's session and process group,
    // with its standard input, output and error, and no other descriptor of this one. The
    // child is not waited for. False when it could not be started.
    static bool startInThisSession(const QString& program, const QStringList& arguments);

    // The probe: one harmless request to the mail program through the application's road to
    // it, which starts the mail program when it is not running and lets it ask the user;
    // true when it ran without error. The layer that owns that road installs it at start-up
    // (it lives above this one); until then the probe fails.
    using MailProbe = std::function<bool(std::chrono::seconds budget)>;
    static void setMailProbe(MailProbe probe);
};

} // namespace quorvane
