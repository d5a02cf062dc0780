/*
 * Remembers a yes or no per service and client in a JSON file, and asks the user when there is no
 * answer yet. The store reads the file once when built and writes it whole after each change. The
 * gate answers from the store when it can; otherwise it queues the caller under its service and
 * client and shows one question for the whole queue. The answer goes into the store first and then
 * to the queued callers.
 */
#include "mailhost/core/ConsentStore.h"

#include "mailhost/core/HostConfig.h"

#include "foundation/AtomicFile.h"
#include "foundation/StoreSafety.h"

#include <QFile>
#include <QPointer>

#include <nlohmann/json.hpp>

namespace quorvane::mailhost {

using nlohmann::json;

ConsentStore::ConsentStore(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath))
{
    quorvane::removeStaleTemporaries(m_path);
    load();
}

void ConsentStore::load()
{
    QFile f(m_path);
    // A file that does not open, as on a first run, leaves the map empty, so each client counts as
    // undetermined.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.read(1024 * 1024);
    try {
        const json doc = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!doc.is_object())
            throw std::runtime_error("not a consent file");
        for (const auto& [service, clients] : doc.items())
            for (const auto& [client, granted] : clients.items())
                if (granted.is_boolean())
                    m_decisions[QString::fromStdString(service)][QString::fromStdString(client)] = granted.get<bool>();
    } catch (const std::exception&) {
        // An unreadable file means nothing was decided: every client is asked again. The
        // file is kept aside, not written over by the next decision.
        m_decisions.clear();
        // The file is closed before it is put aside, so no open handle is left on it.
        f.close();
        quorvane::quarantineUnreadableStore(m_path);
    }
}

void ConsentStore::save()
{
    json doc = json::object();
    for (auto s = m_decisions.constBegin(); s != m_decisions.constEnd(); ++s) {
        json clients = json::object();
        for (auto c = s->constBegin(); c != s->constEnd(); ++c)
            clients[c.key().toStdString()] = c.value();
        doc[s.key().toStdString()] = clients;
    }
    writeFileAtomically(m_path, QByteArray::fromStdString(doc.dump(2)) + '\n');
}

ConsentDecision ConsentStore::decision(const QString& service, const QString& client) const
{
    const auto s = m_decisions.constFind(service);
    if (s == m_decisions.constEnd())
        return ConsentDecision::Undetermined;
    const auto c = s->constFind(client);
    if (c == s->constEnd())
        return ConsentDecision::Undetermined;
    return *c ? ConsentDecision::Granted : ConsentDecision::Denied;
}

void ConsentStore::setDecision(const QString& service, const QString& client, bool granted)
{
    // Listeners of changed() run after the save, so they see the new decision in memory.
    m_decisions[service][client] = granted;
    save();
    Q_EMIT changed();
}

void ConsentStore::reset(const QString& service, const QString& client)
{
    for (auto s = m_decisions.begin(); s != m_decisions.end(); ++s) {
        if (!service.isEmpty() && s.key() != service)
            continue;
        // An emptied service keeps its key, so the file may hold "automation": {}. decision()
        // gives Undetermined for that just as for an absent service.
        if (client.isEmpty())
            s->clear();
        else
            s->remove(client);
    }
    save();
    Q_EMIT changed();
}

ConsentGate::ConsentGate(ConsentStore* store, QObject* parent) : QObject(parent), m_store(store) {}

void ConsentGate::request(const QString& service, const ClientIdentity& client, Answer done)
{
    const ConsentDecision d = m_store->decision(service, client.id);
    // A client with no id is not asked about: without a stored grant it is refused. On this path
    // the answer is called before request() returns.
    if (d != ConsentDecision::Undetermined || client.id.isEmpty()) {
        done(d == ConsentDecision::Granted);
        return;
    }
    const QString key = service + u'\n' + client.id;
    auto& waiting = m_waiting[key];
    waiting << std::move(done);
    if (waiting.size() > 1)
        return; // the question is already on screen
    // With nobody to show the question, the queue is refused but nothing is stored, so a later
    // request can still ask.
    if (!m_prompter) {
        const auto answers = m_waiting.take(key);
        for (const Answer& a : answers)
            a(false);
        return;
    }
    // The answer may come after the gate is gone; the guarded pointer makes it do nothing then.
    QPointer<ConsentGate> self(this);
    m_prompter(service, client, [self, service, client, key](bool granted) {
        if (!self)
            return;
        self->m_store->setDecision(service, client.id, granted);
        // The queue is taken out of the map before the callers run, and the decision is already
        // stored. A caller that requests again gets that decision and does not touch the list
        // being walked.
        const auto answers = self->m_waiting.take(key);
        for (const Answer& a : answers)
            a(granted);
    });
}

} // namespace quorvane::mailhost
