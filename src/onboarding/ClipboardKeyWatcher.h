#pragma once

// Watches the desktop clipboard for the free provider's API key while the onboarding's
// capture panel is on screen. The clipboard has no change count on this desktop, so a
// counter raised by its change signal stands in for one; the poll reads the text only when
// the counter moved (or right after a start). The text is scanned and dropped at once: only a
// found key is kept, and neither is ever logged. Main thread.

#include "onboarding/OnboardingScheduler.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvane {

// The clipboard as the watcher sees it.
class ClipboardTextSource {
public:
    virtual ~ClipboardTextSource() = default;
    // Raised on every change of the clipboard's contents.
    virtual quint64 changeCount() const = 0;
    // The plain text on the clipboard; nothing when it offers none.
    virtual std::optional<QString> plainText() const = 0;
};

// The application's clipboard (QGuiApplication::clipboard()).
std::shared_ptr<ClipboardTextSource> makeSystemClipboardTextSource();

class ClipboardKeyWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds interval{500};
    // Texts longer than this are scanned on a worker, so a huge copy never holds the view.
    static constexpr qsizetype inlineScanLimit = 64 * 1024;

    ClipboardKeyWatcher(std::shared_ptr<ClipboardTextSource> clipboard, std::shared_ptr<OnboardingScheduler> scheduler,
                        QObject* parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    const std::optional<QString>& caught() const { return m_caught; }
    void clearCaught() { m_caught.reset(); }

Q_SIGNALS:
    // A key was found; read it from caught().
    void caughtChanged();

private:
    void poll();
    void scheduleNext();
    void publish(const QString& key);

    std::shared_ptr<ClipboardTextSource> m_clipboard;
    std::shared_ptr<OnboardingScheduler> m_scheduler;
    std::optional<QString> m_caught;
    std::optional<quint64> m_lastChangeCount;
    bool m_running = false;
    // Raised by stop(), so that a tick or a worker scan of an earlier run does nothing.
    quint64 m_generation = 0;
};

} // namespace quorvane
