#pragma once

// One search at a time over the relationship memory, for a page: the search runs off the
// main thread, and only the newest search's answer is published; a cancellation or a newer
// search drops an older answer when it arrives. An answer that a reload made stale is not
// published as "nothing found": the search stays under way and runs again once the memory
// has published its new index. Main thread.

#include "mail/MailMessageRef.h"
#include "workspace/ConversationMemory.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

// The matches as rows: identity, the texts a row shows (subject or the untitled text, the
// excerpt, the metadata line) and whether the match can be opened in the mail program.
// Subjects, recipients and excerpts are plain text.
class ConversationMemoryMatchList : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        MatchIdRole = Qt::UserRole + 1,
        TitleRole,
        ExcerptRole,
        MetadataRole,
        CanOpenRole,
    };

    explicit ConversationMemoryMatchList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ConversationMemoryMatch>& items() const { return m_items; }
    void replace(const QList<ConversationMemoryMatch>& items);

    // The subject, or the untitled text when it is missing or empty.
    static QString title(const ConversationMemoryMatch& match);
    // The recipient and the account, each when present and not empty, then the date.
    static QStringList metadata(const ConversationMemoryMatch& match);

private:
    QList<ConversationMemoryMatch> m_items;
};

class RelationshipMemorySearchController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* matches READ matchesModel CONSTANT)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(quint64 completedGeneration READ completedGeneration NOTIFY completedGenerationChanged)

public:
    static constexpr int defaultMatchCount = 12;

    // The search; it may run anywhere and outlive the controller.
    using Operation = std::function<QCoro::Task<ConversationMemory::Answer>(QString query)>;

    // The default operation asks the memory for 12 matches on Qt's thread pool. The memory
    // (the shared one when null) also tells when a stale answer may be asked again; it must
    // outlive the controller.
    explicit RelationshipMemorySearchController(Operation operation = {}, ConversationMemory* memory = nullptr,
                                                QObject* parent = nullptr);
    ~RelationshipMemorySearchController() override;

    static Operation defaultOperation(ConversationMemory& memory);

    QAbstractItemModel* matchesModel() { return &m_matches; }
    const QList<ConversationMemoryMatch>& matches() const { return m_matches.items(); }
    bool isSearching() const { return m_isSearching; }
    quint64 completedGeneration() const { return m_completedGeneration; }

    // Starts a search for the query (trimmed); a blank query only cancels and clears.
    Q_INVOKABLE void search(const QString& query);
    // Drops the running search's answer; with clearResults also empties the matches.
    Q_INVOKABLE void cancel(bool clearResults);

Q_SIGNALS:
    void matchesChanged();
    void isSearchingChanged();
    void completedGenerationChanged();

private:
    struct Waiting {
        QString query;
        quint64 search = 0;
        quint64 memoryGeneration = 0;
    };

    void run(const QString& query, quint64 search);
    void answered(const QString& query, quint64 search, const ConversationMemory::Answer& answer);
    void memoryPublished(quint64 generation);
    void setMatches(const QList<ConversationMemoryMatch>& matches);
    void setSearching(bool searching);

    Operation m_operation;
    ConversationMemory* m_memory;
    ConversationMemoryMatchList m_matches;
    bool m_isSearching = false;
    quint64 m_completedGeneration = 0;
    quint64 m_generation = 0;
    std::optional<Waiting> m_waiting;
};

} // namespace quorvane
