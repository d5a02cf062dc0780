#pragma once

// The setup group's state as it is built. The two permissions are asked of the mail host,
// which answers over the bus: the questions go out without a prompt and without running a
// script, the main thread never waits for them, and both flags read false until the answers
// arrive (a question that fails leaves its flag false). Main thread.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace quorvane {

class SetupPaneModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mailAccessGranted READ mailAccessGranted NOTIFY permissionsChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY permissionsChanged)
    Q_PROPERTY(QString diagnosis READ diagnosis NOTIFY diagnosisChanged)
    Q_PROPERTY(bool showDiag READ showDiag NOTIFY diagnosisChanged)

public:
    using Check = std::function<QCoro::Task<bool>()>;
    struct Checks {
        Check mailAutomation; // whether the mail program may be automated, never prompting
        Check accessibility;  // whether this process is trusted, never prompting
        // The mail host's, through the process's consent and trust layers.
        static Checks system();
    };

    explicit SetupPaneModel(Checks checks = Checks::system(), QObject* parent = nullptr);
    ~SetupPaneModel() override;

    bool mailAccessGranted() const { return m_mailAccessGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    QString diagnosis() const { return m_diagnosis; }
    bool showDiag() const { return m_showDiag; }
    // Whether both answers have arrived (or failed).
    bool permissionsAnswered() const { return m_pending == 0; }

Q_SIGNALS:
    void permissionsChanged();
    void diagnosisChanged();
    void permissionsAnsweredChanged();

private:
    static QCoro::Task<> ask(QPointer<SetupPaneModel> model, Check check, bool SetupPaneModel::*flag);

    bool m_mailAccessGranted = false;
    bool m_accessibilityGranted = false;
    QString m_diagnosis;
    bool m_showDiag = false;
    int m_pending = 0;
};

} // namespace quorvane
