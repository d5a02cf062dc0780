/*
 * Drives a page that searches the relationship memory, lets the user choose matches and passes
 * them to the assistant as one cue. Showing the page reloads the index; a search then goes to the
 * controller, whose signals come back here as content, selection and error changes. Results,
 * selection and error message belong together, so a new query or a reload clears all three. State
 * changes go through small setters that emit when a value really changed. Reloads are numbered, so
 * a late one cannot end the loading state of a newer one.
 */
#include "workspace/RelationshipMemoryViewModel.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "mail/MailBridge.h"
#include "mail/MailBridgeError.h"
#include "mail/MessageActions.h"
#include "platform/text/TextAnalysis.h"
#include "foundation/PoolTask.h"
#include "records/ActivityHistoryStore.h"
#include "style/StyleIndexer.h"
#include "style/StyleIndexerStatus.h"
#include "workspace/WorkspaceHost.h"

#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace quorvane {

namespace {

bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Below the pool's ordinary work: a search or a badge read waiting for a thread goes first.
constexpr int reloadPriority = -1;

QCoro::Task<> reloadSharedMemory()
{
    // Both shared objects are looked up inside the job, on the pool thread. This refills the
    // shared memory alone; an environment with a memory of its own has to bring its own
    // reloadIndex.
    return runElsewhere([](auto job) { QThreadPool::globalInstance()->start(std::move(job), reloadPriority); },
                        [] { ConversationMemory::shared().reload(StyleIndexer::shared().store()); });
}

// Awaits the reload, then reports to the page when it is still there.
QCoro::Task<> awaitReload(std::function<QCoro::Task<>()> reload, std::function<void()> done,
                          QPointer<RelationshipMemoryViewModel> page)
{
    try {
        QCoro::Task<> reloading = reload();
        co_await std::move(reloading);
    } catch (const std::exception&) {
        // A reload that failed leaves the index as it was; the page stops waiting for it.
    }
    // done captures the page as a bare pointer, so it may run only while the page exists. It runs
    // after a failed reload too, otherwise the page would stay in its loading state.
    if (page)
        done();
}

QCoro::Task<> awaitOpen(std::function<QCoro::Task<void>(ConversationMemoryMatch)> open, ConversationMemoryMatch match,
                        std::function<void(std::optional<QString>)> done, QPointer<RelationshipMemoryViewModel> page)
{
    // Stays empty when the opening succeeded; the caller takes a value as the message to show.
    std::optional<QString> failure;
    try {
        QCoro::Task<void> opening = open(std::move(match));
        co_await std::move(opening);
    } catch (const MailBridgeError& error) {
        // This handler stands first so that the mail bridge's own description is shown rather than
        // the general what() text.
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (page)
        done(failure);
}

} // namespace

// m_controller is built from m_env, so m_env has to be declared before it in the class.
RelationshipMemoryViewModel::RelationshipMemoryViewModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_controller(m_env.search, m_env.memory)
{
    // Empty entries are filled in here once, so the other methods call reloadIndex, openInMail and
    // handCue without testing them.
    if (!m_env.reloadIndex)
        m_env.reloadIndex = reloadSharedMemory;
    if (!m_env.openInMail)
        m_env.openInMail = [](ConversationMemoryMatch match) {
            return MailBridge::openConversationMemoryMatchAsync(std::move(match));
        };
    if (!m_env.handCue)
        m_env.handCue = [](const QString& cue) {
            WorkspaceHost::requestCue(cue, /*persistInRecents=*/false, /*asReply=*/false);
            WorkspaceHost::requestPanel();
        };
    if (!m_env.status)
        m_env.status = &StyleIndexerStatus::shared();

    m_texts = {
        {QStringLiteral("title"), quorvane::tr("memory.title")},
        {QStringLiteral("subtitle"), quorvane::tr("memory.subtitle")},
        {QStringLiteral("searchPlaceholder"), quorvane::tr("memory.search_placeholder")},
        {QStringLiteral("search"), quorvane::tr("memory.search")},
        {QStringLiteral("localOnly"), quorvane::tr("memory.local_only")},
        {QStringLiteral("loadingTitle"), quorvane::tr("memory.loading_title")},
        {QStringLiteral("loadingBody"), quorvane::tr("memory.loading_body")},
        {QStringLiteral("legacyHelp"), quorvane::tr("memory.legacy_results_help")},
        {QStringLiteral("includeSource"), quorvane::tr("memory.include_source")},
        {QStringLiteral("viewInMail"), quorvane::tr("memory.view_in_mail")},
        {QStringLiteral("reindexForView"), quorvane::tr("memory.reindex_for_view")},
        {QStringLiteral("useSelected"), quorvane::tr("memory.use_selected")},
        {QStringLiteral("useSelectedHelp"), quorvane::tr("memory.use_selected_help")},
        {QStringLiteral("emptyTitle"), quorvane::tr("memory.empty_title")},
        {QStringLiteral("emptyBody"), quorvane::tr("memory.empty_body")},
    };

    connect(&m_controller, &RelationshipMemorySearchController::completedGenerationChanged, this,
            &RelationshipMemoryViewModel::searchCompleted);
    connect(&m_controller, &RelationshipMemorySearchController::matchesChanged, this, [this] {
        Q_EMIT contentChanged();
        Q_EMIT selectionChanged(); // the count's "of N" follows the results
    });
    connect(&m_controller, &RelationshipMemorySearchController::isSearchingChanged, this,
            &RelationshipMemoryViewModel::isSearchingChanged);
    // A hidden page ignores new index versions and loses nothing by it, because pageShown()
    // reloads in any case.
    connect(m_env.status, &StyleIndexerStatus::versionChanged, this, [this] {
        if (m_shown)
            reloadIndex();
    });
}

RelationshipMemoryViewModel::RelationshipMemoryViewModel(QObject* parent)
    : RelationshipMemoryViewModel(Environment(), parent)
{
}

RelationshipMemoryViewModel::~RelationshipMemoryViewModel() = default;

QString RelationshipMemoryViewModel::heading(const ConversationMemoryMatch& match)
{
    QStringList parts;
    // Missing parts are skipped before joining, so no separator is left dangling: subject
    // "Budget", no recipient and account "Work" give "Budget · Work". With none of the three the
    // heading is empty.
    for (const std::optional<QString>& part : {match.subject, match.recipient, match.account}) {
        if (present(part))
            parts << *part;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString RelationshipMemoryViewModel::cue(const QList<ConversationMemoryMatch>& chosen)
{
    QStringList sources;
    // Sources are numbered from 1 in the order given, and matches beyond the cap are left out.
    for (qsizetype i = 0; i < chosen.size() && i < selectionCap; ++i)
        sources << trFormat("memory.cue_source", int(i + 1), heading(chosen[i]), chosen[i].excerpt);
    return trFormat("memory.cue_template", sources.join(QStringLiteral("\n\n")));
}

void RelationshipMemoryViewModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    // Taken before the query changes, so that canSearchChanged goes out only when the answer
    // flips: from "" to "a" it does, from "a" to "ab" it does not.
    const bool couldSearch = canSearch();
    m_query = query;
    Q_EMIT queryChanged();
    // Editing empties the list at once; results come back with the next search only.
    dropSearchState();
    if (canSearch() != couldSearch)
        Q_EMIT canSearchChanged();
}

QString RelationshipMemoryViewModel::selectionText() const
{
    // The most that can be chosen is the cap or the number of results, whichever is smaller.
    const int choosable = int(std::min<qsizetype>(selectionCap, m_controller.matches().size()));
    return m_capNotice ? quorvane::tr("memory.selection_cap")
                       : trFormat("memory.selected_count", int(m_selected.size()), choosable);
}

bool RelationshipMemoryViewModel::canSearch() const
{
    // Uses the same trimming as the controller's search(), so a query of spaces alone, which the
    // controller would treat as a cancellation, does not count as searchable.
    return !m_loadingIndex && !TextAnalysis::trimmed(m_query).isEmpty();
}

QString RelationshipMemoryViewModel::content() const
{
    if (m_loadingIndex)
        return QStringLiteral("loading");
    // A running search also reads as "empty", since the controller clears the old matches when it
    // starts; isSearching tells the two apart.
    return m_controller.matches().isEmpty() ? QStringLiteral("empty") : QStringLiteral("results");
}

bool RelationshipMemoryViewModel::showsLegacyHint() const
{
    // One match that cannot be opened in the mail program is enough to show the hint.
    for (const ConversationMemoryMatch& match : m_controller.matches()) {
        if (!match.canOpenInMail())
            return true;
    }
    return false;
}

void RelationshipMemoryViewModel::pageShown()
{
    // Repeated calls while the page is shown must not start another reload, which would clear the
    // user's results and selection.
    if (m_shown)
        return;
    m_shown = true;
    reloadIndex();
}

void RelationshipMemoryViewModel::pageHidden()
{
    m_shown = false;
    // The outdated reload leaves m_loadingIndex set; the reload started by the next pageShown()
    // clears it when it ends.
    ++m_reloadRun; // a reload under way no longer reports to this page
    m_controller.cancel(false);
}

void RelationshipMemoryViewModel::search()
{
    setError(QString());
    // The chosen ids belong to the results the controller is about to clear.
    setSelection({}, false);
    m_controller.search(m_query);
}

void RelationshipMemoryViewModel::setSelected(const QString& id, bool selected)
{
    if (selected) {
        if (m_selected.contains(id))
            return;
        if (m_selected.size() >= selectionCap) {
            // At the cap the selection stays as it is and only the notice goes up. The next change
            // that is accepted, or any deselection, passes false and takes it down again.
            setSelection(m_selected, true);
            return;
        }
        setSelection(m_selected + QStringList{id}, false);
    } else {
        QStringList rest = m_selected;
        rest.removeAll(id);
        setSelection(rest, false);
    }
}

void RelationshipMemoryViewModel::toggleSelected(const QString& id)
{
    setSelected(id, !m_selected.contains(id));
}

void RelationshipMemoryViewModel::openInMail(const QString& id)
{
    // One opening at a time: a non-empty m_openingID turns further requests away until the current
    // one has succeeded or failed.
    if (!m_openingID.isEmpty())
        return;
    const QList<ConversationMemoryMatch>& matches = m_controller.matches();
    const auto found = std::find_if(matches.cbegin(), matches.cend(),
                                    [&](const ConversationMemoryMatch& m) { return m.id == id; });
    if (found == matches.cend() || !found->canOpenInMail())
        return;
    // Set before the task starts, because the task runs at once and may finish before it returns;
    // set afterwards, the id would then never be cleared.
    setOpening(id);
    QCoro::Task<> task = awaitOpen(
        m_env.openInMail, *found,
        [this](std::optional<QString> failure) {
            if (failure)
                setError(*failure);
            setOpening(QString());
        },
        this);
    (void)task;
}

void RelationshipMemoryViewModel::addSelectedToAssistant()
{
    QList<ConversationMemoryMatch> chosen;
    // Walks the results, not the selection, so sources follow the list's order: choosing the third
    // row and then the first makes the first row source 1. Selected ids no longer among the
    // results drop out.
    for (const ConversationMemoryMatch& match : m_controller.matches()) {
        if (m_selected.contains(match.id) && chosen.size() < selectionCap)
            chosen << match;
    }
    // Leaves before any history entry is made, so an empty choice is neither recorded nor handed
    // over.
    if (chosen.isEmpty())
        return;
    const int n = int(chosen.size());
    const QString text = cue(chosen);
    const QString detail = trFormat("activity.memory_sources", n);
    ActivityHistoryStore& history = activity();
    // The store trims and cuts titles to 300 characters and details to 1,000.
    const QUuid record = history.add(QuorvaneActivityKind::relationshipMemory, QuorvaneActivityOrigin::user,
                                     quorvane::tr("activity.memory_added"), std::nullopt, std::nullopt, detail, n,
                                     QuorvaneActivityDestination::today);
    // The entry is opened and finished in one go, as there is nothing to wait for in between. The
    // detail is cut by graphemes, so a character made of several code points is not split.
    history.finish(record, QuorvaneActivityStatus::succeeded, graphemePrefix(TextAnalysis::trimmed(detail), detailLimit),
                   n);
    m_env.handCue(text);
}

void RelationshipMemoryViewModel::reloadIndex()
{
    // If the index version changes during run 1, run 2 starts; the end of run 1 is then ignored
    // and loading lasts until run 2 ends.
    const quint64 run = ++m_reloadRun;
    // The matches came from the index being replaced, so they go together with the search under
    // way.
    m_controller.cancel(true);
    setSelection({}, false);
    setError(QString());
    setLoading(true);
    QCoro::Task<> task = awaitReload(
        m_env.reloadIndex,
        [this, run] {
            if (run != m_reloadRun)
                return; // a newer run, or the page went away
            setLoading(false);
            // Also sent after a reload that failed with a standard exception, since awaitReload()
            // swallows it: it means the wait is over, not that the index is new.
            Q_EMIT indexReloaded();
        },
        this);
    (void)task;
}

void RelationshipMemoryViewModel::dropSearchState()
{
    m_controller.cancel(true);
    setSelection({}, false);
    setError(QString());
}

void RelationshipMemoryViewModel::searchCompleted()
{
    // The controller has stored its matches before it signals completion, so this sees the final
    // list. While the index is loading, an empty answer proves nothing, and no message is shown.
    const bool nothing = !m_loadingIndex && m_controller.matches().isEmpty();
    setError(nothing ? quorvane::tr("memory.no_results") : QString());
}

void RelationshipMemoryViewModel::setError(const QString& message)
{
    // An empty message stands for no error.
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void RelationshipMemoryViewModel::setOpening(const QString& id)
{
    if (id == m_openingID)
        return;
    m_openingID = id;
    Q_EMIT openingIDChanged();
}

void RelationshipMemoryViewModel::setLoading(bool loading)
{
    if (loading == m_loadingIndex)
        return;
    // canSearch() depends on the loading flag, so it is read before and after the flip; with a
    // blank query it is false both times and its signal stays silent.
    const bool couldSearch = canSearch();
    m_loadingIndex = loading;
    Q_EMIT isLoadingIndexChanged();
    Q_EMIT contentChanged();
    if (canSearch() != couldSearch)
        Q_EMIT canSearchChanged();
}

void RelationshipMemoryViewModel::setSelection(const QStringList& ids, bool capNotice)
{
    // Ids and notice are compared and stored together because one text shows both, and one signal
    // covers them.
    if (ids == m_selected && capNotice == m_capNotice)
        return;
    m_selected = ids;
    m_capNotice = capNotice;
    Q_EMIT selectionChanged();
}

ActivityHistoryStore& RelationshipMemoryViewModel::activity() const
{
    // Resolved at each use rather than in the constructor, so the shared store is not asked for
    // here until something is handed to the assistant.
    return m_env.activity ? *m_env.activity : ActivityHistoryStore::shared();
}

} // namespace quorvane
