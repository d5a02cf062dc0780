#pragma once

// The state and logic behind one scratchpad: its free text, the rewrite of it by the active
// language model (the signature split off before the model sees anything and re-attached
// after), the finished rewrite waiting for the user's decision, the undo history of replaced
// texts, and the delivery of the text to the mail program as a new message. Nothing is
// stored on disk.
//
// Every rewrite and delivery carries a run number: Stop, or a newer run, overtakes the one
// under way, and an overtaken run's late ending neither clears the progress of the newer
// one nor sets a pending rewrite. The mail program blocks while it opens its window, so the
// delivery runs on a worker thread and is awaited. Main thread.

#include "mail/ComposeServices.h"
#include "providers/AIProvider.h"
#include "workspace/UndoBuffer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class CancellationSource;

class ScratchpadModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingOriginal READ pendingOriginal NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingRevised READ pendingRevised NOTIFY pendingChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString busyAction READ busyActionText NOTIFY busyChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)

public:
    static constexpr qsizetype undoCapacity = 30;
    static constexpr qint64 styleExamples = 5;
    // Sent to the model after the intent on every run; fixed English, never translated.
    static const QString signatureNotice;

    struct PendingRewrite {
        QString original;
        QString revised;
        bool operator==(const PendingRewrite&) const = default;
    };

    struct Environment {
        // Default: AIRouter::active().
        std::function<std::shared_ptr<AIProvider>()> activeProvider;
        // Default: the installed signature split of the mail seam.
        std::function<SignatureDetector::Split(const QString&)> split;
        // The learned style block for a prompt without recipient, subject or account; runs
        // on a pool thread. Default: the shared style indexer with at most five examples.
        std::function<QString()> styleContext;
        TrackingServices tracking;
        // Opens a new message in the mail program with no recipients, an empty subject and
        // this body; blocks, so it is only ever called on a worker thread. Throws
        // MailBridgeError. Default: MailBridge::newDraft.
        std::function<void(const QString& body)> newDraft;
    };

    explicit ScratchpadModel(Environment environment, QObject* parent = nullptr);
    explicit ScratchpadModel(QObject* parent = nullptr);
    // Stops the rewrite under way; a delivery under way finishes without this model.
    ~ScratchpadModel() override;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const std::optional<PendingRewrite>& pendingDiff() const { return m_pending; }
    bool hasPending() const { return m_pending.has_value(); }
    QString pendingOriginal() const { return m_pending ? m_pending->original : QString(); }
    QString pendingRevised() const { return m_pending ? m_pending->revised : QString(); }
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& busyAction() const { return m_busyAction; }
    QString busyActionText() const { return m_busyAction.value_or(QString()); }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    bool canUndo() const { return !m_undo.isEmpty(); }
    const UndoBuffer<QString>& undoBuffer() const { return m_undo; }
    bool isDelivering() const { return m_delivering; }

    // Rewrites the text with the active model; ends with a pending rewrite or an error text
    // (a stopped run shows nothing). Blank text does nothing at all.
    QCoro::Task<> runRewrite(QString intent, bool useStyle, QString actionLabel, bool validateRewrite);
    // The same, left to run on its own.
    void startRewrite(const QString& intent, bool useStyle, const QString& actionLabel, bool validateRewrite);
    // Stops the rewrite under way and clears the progress at once. A delivery under way is
    // not stopped, and a second one stays refused until it ends.
    Q_INVOKABLE void cancel();
    // The pending rewrite replaces the text; the replaced text can be undone.
    Q_INVOKABLE void applyPending();
    // The pending rewrite is dropped; the text stays as it is.
    Q_INVOKABLE void clearPending();
    // The newest replaced text comes back; nothing when there is none.
    Q_INVOKABLE void undo();
    // Replaces the whole text (a template), keeping the replaced one for undo.
    Q_INVOKABLE void replaceText(const QString& text);
    // Delivers the trimmed text to the mail program as a new message; blank text, or a
    // delivery still under way, does nothing.
    Q_INVOKABLE void sendToCompose();

    // The answer as the scratchpad takes it: with validation the safety checks decide;
    // without, a trailing sign-off is stripped and a blank answer is refused.
    static QString safeProviderBody(const QString& original, const QString& revised, bool validateRewrite);

Q_SIGNALS:
    void textChanged();
    void pendingChanged();
    void busyChanged();
    void lastErrorChanged();
    void canUndoChanged();

private:
    QCoro::Task<> deliver(quint64 run, QString body);
    void setBusy(bool busy, std::optional<QString> action);
    void setLastError(std::optional<QString> error);
    void setPending(std::optional<PendingRewrite> pending);
    void pushUndo(const QString& text);

    Environment m_env;
    QString m_text;
    std::optional<PendingRewrite> m_pending;
    bool m_busy = false;
    std::optional<QString> m_busyAction;
    std::optional<QString> m_lastError;
    // The run that may still end the progress or set a pending rewrite.
    quint64 m_run = 0;
    std::shared_ptr<CancellationSource> m_currentRewrite;
    bool m_delivering = false;
    UndoBuffer<QString> m_undo{undoCapacity};
};

} // namespace quorvane
