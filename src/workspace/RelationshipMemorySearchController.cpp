/*
 * Runs asynchronous searches and turns their answers into list rows, with one counter deciding
 * which answer still counts. Starting or cancelling a search raises m_generation; each run carries
 * the number it was started with, and an answer whose number no longer matches is dropped on
 * arrival. A stale answer keeps its number and is either run again at once or parked in m_waiting
 * until the memory publishes. Accepted matches go into the row model first, then the searching
 * flag falls, then completion is signalled.
 */
#include "workspace/RelationshipMemorySearchController.h"

#include "foundation/Localization.h"
#include "foundation/Log.h"
#include "platform/text/TextAnalysis.h"
#include "foundation/PoolTask.h"

#include <exception>
#include <utility>

namespace quorvane {

namespace {

bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Awaits one search and hands its answer back, unless the controller is gone by then.
QCoro::Task<> awaitSearch(QPointer<RelationshipMemorySearchController> controller,
                          RelationshipMemorySearchController::Operation operation, QString query,
                          std::function<void(const ConversationMemory::Answer&)> done)
{
    ConversationMemory::Answer answer;
    try {
        QCoro::Task<ConversationMemory::Answer> searching = operation(query);
        answer = co_await std::move(searching);
    } catch (const std::exception& error) {
        // The search itself reports nothing; an operation that failed found nothing.
        logLine(QStringLiteral("relationship memory: search failed: ") + QString::fromUtf8(error.what()));
    }
    // done holds a bare pointer to the controller, so this check has to come before the call;
    // operation and query live in the coroutine's own frame and stay valid without the controller.
    if (controller)
        done(answer);
}

} // namespace

// --- rows

ConversationMemoryMatchList::ConversationMemoryMatchList(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ConversationMemoryMatchList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ConversationMemoryMatchList::data(const QModelIndex& index, int role) const
{
    // A row outside the list yields an invalid QVariant, so a view asking with an outdated index
    // reads nothing out of bounds.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const ConversationMemoryMatch& m = m_items.at(index.row());
    switch (role) {
    case MatchIdRole: return m.id;
    case Qt::DisplayRole:
    case TitleRole: return title(m);
    case ExcerptRole: return m.excerpt;
    case MetadataRole: return metadata(m);
    case CanOpenRole: return m.canOpenInMail();
    default: return {};
    }
}

QHash<int, QByteArray> ConversationMemoryMatchList::roleNames() const
{
    // These names replace the base class's defaults, so QML delegates reach the title as "title";
    // Qt::DisplayRole is answered by data() but has no name here.
    return {{MatchIdRole, "matchId"},
            {TitleRole, "title"},
            {ExcerptRole, "excerpt"},
            {MetadataRole, "metadata"},
            {CanOpenRole, "canOpenInMail"}};
}

void ConversationMemoryMatchList::replace(const QList<ConversationMemoryMatch>& items)
{
    // Equal lists skip the reset, which would make attached views rebuild their rows and lose
    // their place.
    if (items == m_items)
        return;
    beginResetModel();
    m_items = items;
    endResetModel();
}

QString ConversationMemoryMatchList::title(const ConversationMemoryMatch& match)
{
    return present(match.subject) ? *match.subject : quorvane::tr("memory.untitled");
}

QStringList ConversationMemoryMatchList::metadata(const ConversationMemoryMatch& match)
{
    QStringList parts;
    if (present(match.recipient))
        parts << *match.recipient;
    if (present(match.account))
        parts << *match.account;
    // The date is added without a check, so the line has at least one part: a match with no
    // recipient and no account gives just the date.
    parts << match.dateSent;
    return parts;
}

// --- controller

RelationshipMemorySearchController::RelationshipMemorySearchController(Operation operation, ConversationMemory* memory,
                                                                       QObject* parent)
    : QObject(parent)
    , m_memory(memory ? memory : &ConversationMemory::shared())
{
    // Assigned in the body because the default needs m_memory, and m_operation is declared before
    // it: in the initialiser list m_memory would still be unset.
    m_operation = operation ? std::move(operation) : defaultOperation(*m_memory);
    // Delivered on this thread whichever thread published.
    connect(m_memory, &ConversationMemory::published, this, &RelationshipMemorySearchController::memoryPublished,
            Qt::QueuedConnection);
}

RelationshipMemorySearchController::~RelationshipMemorySearchController() = default;

RelationshipMemorySearchController::Operation RelationshipMemorySearchController::defaultOperation(ConversationMemory& memory)
{
    return [memory = &memory](QString query) -> QCoro::Task<ConversationMemory::Answer> {
        // The job holds a plain pointer to the memory and is not stopped by a cancellation, so the
        // memory must also outlast a search still running in the pool.
        return runInPool([memory, query] { return memory->searchMatches(query, defaultMatchCount); });
    };
}

void RelationshipMemorySearchController::search(const QString& query)
{
    const QString trimmed = TextAnalysis::trimmed(query);
    if (trimmed.isEmpty()) {
        cancel(true);
        return;
    }
    // The number is taken before the setters below emit. If a slot on those signals cancels or
    // searches again, m_generation moves past it and this run's answer is dropped.
    const quint64 number = ++m_generation;
    m_waiting.reset();
    setMatches({});
    setSearching(true);
    run(trimmed, number);
}

void RelationshipMemorySearchController::cancel(bool clearResults)
{
    // Raising the number is the whole cancellation: the operation runs to its end, and answered()
    // then finds its number outdated.
    ++m_generation;
    m_waiting.reset();
    setSearching(false);
    if (clearResults)
        setMatches({});
}

void RelationshipMemorySearchController::run(const QString& query, quint64 search)
{
    QCoro::Task<> task = awaitSearch(this, m_operation, query,
                                     [this, query, search](const ConversationMemory::Answer& answer) {
                                         answered(query, search, answer);
                                     });
    (void)task; // runs on by itself; the controller's generation decides what its answer is worth
}

void RelationshipMemorySearchController::answered(const QString& query, quint64 search,
                                                  const ConversationMemory::Answer& answer)
{
    if (search != m_generation)
        return; // cancelled, or a newer search runs
    if (answer.stale) {
        // A reload began while the search ran: ask again once its index is out. The check
        // follows the connection, so a publication in between is not missed.
        if (m_memory->publishedGeneration() >= answer.generation)
            run(query, search);
        else
            m_waiting = Waiting{query, search, answer.generation};
        return;
    }
    // Matches come before the completion signal because its listeners read them to tell an empty
    // result from a full one.
    setMatches(answer.matches);
    setSearching(false);
    if (m_completedGeneration != search) {
        // Holds the number of the finished search, not a count: a search numbered 1, a
        // cancellation that takes 2 and a search numbered 3 move it from 0 straight to 3.
        m_completedGeneration = search;
        Q_EMIT completedGenerationChanged();
    }
}

void RelationshipMemorySearchController::memoryPublished(quint64 generation)
{
    if (!m_waiting || generation < m_waiting->memoryGeneration)
        return;
    // Emptied before running again, since that run may itself come back stale and park a new wait
    // here.
    const Waiting waiting = *std::exchange(m_waiting, std::nullopt);
    if (waiting.search == m_generation)
        run(waiting.query, waiting.search);
}

void RelationshipMemorySearchController::setMatches(const QList<ConversationMemoryMatch>& matches)
{
    if (matches == m_matches.items())
        return;
    m_matches.replace(matches);
    Q_EMIT matchesChanged();
}

void RelationshipMemorySearchController::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

} // namespace quorvane
