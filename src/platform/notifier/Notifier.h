#pragma once

#include <QList>
#include <QString>

#include <mutex>

namespace quorvane {

// Shows a local desktop notification: a title and a body, at once, once per call.
// Whether the desktop shows it is its own business: a notifier never reports failure.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& body) = 0;
};

// The process-wide notifier. Until the application installs its desktop notifier,
// notifications are dropped, as the desktop would drop them without permission.
Notifier& defaultNotifier();
// Installs `notifier` (nullptr restores the dropping one); returns the previous one.
// The notifier must outlive its use.
Notifier* setDefaultNotifier(Notifier* notifier);

// Keeps every notification it is handed (the stand-in used by tests).
class RecordingNotifier final : public Notifier {
public:
    struct Delivered {
        QString title;
        QString body;
        bool operator==(const Delivered&) const = default;
    };

    void notify(const QString& title, const QString& body) override;
    QList<Delivered> delivered() const;
    void reset();

private:
    mutable std::mutex m_mutex;
    QList<Delivered> m_delivered;
};

} // namespace quorvane
