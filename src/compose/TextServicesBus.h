#pragma once

// The text services on the session bus, under the assistant's name: any program (or the
// `quorvane --service` command a desktop shortcut runs) hands over selected text and gets
// an answer at once; the result shows later in an alert of the assistant. Text over the cap
// is refused at once; the rest of the work (masking, the prompt, the request) runs on the
// services' own worker, so a large text never holds the main thread.

#include "compose/TextServices.h"
#include "foundation/SerialQueue.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

namespace quorvane {

class TextServicesBus final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.app.TextServices")

public:
    explicit TextServicesBus(TextServices::Services services = TextServices::Services::system(),
                             QObject* parent = nullptr);

    // Puts the object on `bus`; false when the path is taken.
    bool registerOn(QDBusConnection bus);

public Q_SLOTS:
    Q_SCRIPTABLE void Summarize(const QString& text);
    Q_SCRIPTABLE void ActionItems(const QString& text);
    Q_SCRIPTABLE void Translate(const QString& text);
    Q_SCRIPTABLE void Improve(const QString& text);

private:
    void handle(TextServices::TextAction action, const QString& text);

    TextServices::Services m_services;
    SerialQueue m_worker{QStringLiteral("text services")};
};

} // namespace quorvane
