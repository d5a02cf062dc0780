#pragma once

// The settings window's recovery actions, each wrapped in its alerts: export the settings to
// a file, import them from one, and "wipe everything" (the factory reset after a
// confirmation, with a modal progress sheet, then the outcome and the relaunch, which
// follows a failure too). It also holds what the progress sheet shows. Main thread.

#include "settingsui/recovery/FactoryReset.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class AlertPresenter;
struct AlertSpec;
class AppSettings;
class CostCaps;
class FilePicker;

class RecoveryController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool resetRunning READ resetRunning NOTIFY resetChanged)
    Q_PROPERTY(QString resetTitle READ resetTitle CONSTANT)
    Q_PROPERTY(QString resetDetail READ resetDetail NOTIFY resetChanged)
    // 0 … 1 while items are deleted; negative while the amount of work is not known yet.
    Q_PROPERTY(double resetFraction READ resetFraction NOTIFY resetChanged)

public:
    struct Environment {
        AppSettings* settings = nullptr;
        CostCaps* caps = nullptr;
        std::function<std::shared_ptr<FilePicker>()> picker;
        std::function<std::shared_ptr<AlertPresenter>()> alerts;
        // Starts a new instance and ends this one.
        std::function<void()> relaunch;
        std::function<FactoryReset::Environment()> resetEnvironment;
        std::function<QDateTime()> now;
        // The build written into an export ("0" when missing).
        std::optional<QString> build;

        // The process's settings, caps, installed dialogs, alerts, relaunch and stores.
        static Environment system();
    };

    struct Outcome {
        enum class Kind { cancelled, done, failed };
        Kind kind = Kind::cancelled;
        // The chosen file.
        QString path;
        // Why it failed, in the user's words.
        QString reason;
    };

    explicit RecoveryController(Environment environment, QObject* parent = nullptr);
    ~RecoveryController() override;

    bool resetRunning() const { return m_resetRunning; }
    QString resetTitle() const;
    QString resetDetail() const;
    double resetFraction() const;
    const FactoryResetProgress& resetProgress() const { return m_progress; }

    // The three actions, as the privacy tab's menus call them.
    Q_INVOKABLE void exportSettings();
    Q_INVOKABLE void importSettings();
    Q_INVOKABLE void wipeEverything();

    // The same, awaitable: what happened, once the last alert closed. An action called while
    // another runs does nothing (cancelled).
    QCoro::Task<Outcome> runExport();
    QCoro::Task<Outcome> runImport();
    QCoro::Task<Outcome> runWipe();

Q_SIGNALS:
    void resetChanged();

private:
    int alert(const AlertSpec& spec) const;
    void setProgress(const FactoryResetProgress& progress);
    void setResetRunning(bool running);

    Environment m_env;
    bool m_busy = false;
    bool m_resetRunning = false;
    bool m_folderStarted = false;
    FactoryResetProgress m_progress;
};

} // namespace quorvane
