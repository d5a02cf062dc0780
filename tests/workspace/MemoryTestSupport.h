#pragma once

// What the relationship memory tests share: a sample reader over records and bodies the test
// gives (recording which bodies it was asked for), sample records with realistic sent mail,
// and a search whose answers the test hands out one by one.

#include "style/SampleStore.h"
#include "style/SentDate.h"
#include "workspace/ConversationMemory.h"
#include "workspace/RelationshipMemorySearchController.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace quorvane::test {

class FakeSampleReader final : public SampleReader {
public:
    QList<StoredSample> allSamples() const override { return blocked ? QList<StoredSample>() : samples; }
    std::optional<QString> body(const StoredSample& sample) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_opened << sample.bodyPath;
        }
        if (onBody)
            onBody(sample);
        if (blocked || !bodies.contains(sample.bodyPath))
            return std::nullopt;
        return bodies.value(sample.bodyPath);
    }
    QStringList opened() const
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

    // A record with its body, at the safe path unless `bodyPath` says otherwise.
    StoredSample& add(const QString& id, const QString& body, const QString& dateSent = QStringLiteral("2026-03-01"),
                      const std::optional<QString>& bodyPath = std::nullopt)
    {
        StoredSample s;
        s.id = id;
        s.dateSent = dateSent;
        s.sentAt = sentDateSeconds(dateSent); // as the store keeps it beside the text
        s.bodyPath = bodyPath.value_or(id + QStringLiteral(".lzfse"));
        s.recipientHash = QStringLiteral("r-") + id;
        bodies.insert(s.bodyPath, body);
        samples << s;
        return samples.last();
    }

    QList<StoredSample> samples;
    QHash<QString, QString> bodies; // by body path
    bool blocked = false;
    std::function<void(const StoredSample&)> onBody;

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_opened;
};

// A sample with the mail identity the sent-mail harvest records.
inline StoredSample& withIdentity(StoredSample& s, const QString& subject, const QString& recipient,
                                  const QString& account, qint64 libraryID)
{
    s.sourceSubject = subject;
    s.sourceRecipient = recipient;
    s.sourceAccount = account;
    s.sourceMessageID = QStringLiteral("<%1@mail.example>").arg(s.id);
    s.sourceAccountID = QStringLiteral("6F1C2A8E-3B4D-4E5F-9A0B-1C2D3E4F5A6B");
    s.sourceMailboxName = QStringLiteral("Sent Messages");
    s.sourceLibraryID = libraryID;
    return s;
}

inline ConversationMemoryMatch matchNamed(const QString& id, const QString& subject = {})
{
    ConversationMemoryMatch m;
    m.id = id;
    m.dateSent = QStringLiteral("Tuesday, 3 March 2026 at 09:14:00");
    if (!subject.isEmpty())
        m.subject = subject;
    m.excerpt = QStringLiteral("Excerpt of ") + id;
    m.score = 1;
    return m;
}

// A search operation whose answers the test gives: every call waits until answer() is
// called for it, in call order.
class ScriptedSearch {
public:
    RelationshipMemorySearchController::Operation operation()
    {
        return [this](QString query) -> QCoro::Task<ConversationMemory::Answer> {
            auto promise = std::make_shared<QPromise<ConversationMemory::Answer>>();
            promise->start();
            m_pending << Pending{query, promise};
            queries << query;
            return wait(promise->future());
        };
    }
    qsizetype pending() const { return m_pending.size(); }
    // Answers the call with this index (in call order among those still open).
    void answer(qsizetype index, const ConversationMemory::Answer& answer)
    {
        Pending p = m_pending.takeAt(index);
        p.promise->addResult(answer);
        p.promise->finish();
    }

    QStringList queries;

private:
    static QCoro::Task<ConversationMemory::Answer> wait(QFuture<ConversationMemory::Answer> future)
    {
        co_return co_await future;
    }
    struct Pending {
        QString query;
        std::shared_ptr<QPromise<ConversationMemory::Answer>> promise;
    };
    QList<Pending> m_pending;
};

inline ConversationMemory::Answer found(const QList<ConversationMemoryMatch>& matches)
{
    return {matches, false, 0};
}

} // namespace quorvane::test
