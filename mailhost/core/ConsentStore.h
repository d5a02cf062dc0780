#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace quorvane::mailhost {

// Who is asking: a client process, named by its executable as the bus reports it
// (never by a name the client claims for itself).
struct ClientIdentity {
    QString id;          // canonical executable path, or an in-process name in tests
    QString displayName; // what the user is shown
};

enum class ConsentDecision { Undetermined, Granted, Denied };

// The user's remembered answers, per service ("automation": scripting the host;
// "accessibility": reading and changing its windows and sending it keys) and per
// client, kept in a small JSON file in the host's data folder.
class ConsentStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kAutomation = QStringLiteral("automation");
    static inline const QString kAccessibility = QStringLiteral("accessibility");

    explicit ConsentStore(QString filePath, QObject* parent = nullptr);

    ConsentDecision decision(const QString& service, const QString& client) const;
    void setDecision(const QString& service, const QString& client, bool granted);
    // Forgets decisions: one client's or everybody's (empty client), for one service
    // or for all (empty service).
    void reset(const QString& service = {}, const QString& client = {});
    QHash<QString, QHash<QString, bool>> all() const { return m_decisions; }

Q_SIGNALS:
    void changed();

private:
    void load();
    void save();
    QString m_path;
    QHash<QString, QHash<QString, bool>> m_decisions;
};

// Asks the user once per (service, client) and remembers the answer. Waiting
// requests of the same client share one question. Lives on the main thread.
class ConsentGate : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(bool granted)>;
    // Shows the question; calls the answer exactly once (or never, when the host quits).
    using Prompter = std::function<void(const QString& service, const ClientIdentity& client, Answer answer)>;

    ConsentGate(ConsentStore* store, QObject* parent = nullptr);
    void setPrompter(Prompter prompter) { m_prompter = std::move(prompter); }

    // Calls done with the decision, asking the user first when there is none yet.
    void request(const QString& service, const ClientIdentity& client, Answer done);
    ConsentStore* store() const { return m_store; }

private:
    ConsentStore* m_store;
    Prompter m_prompter;
    QHash<QString, QList<Answer>> m_waiting; // service + '\n' + client
};

} // namespace quorvane::mailhost
