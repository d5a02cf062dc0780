/*
 * Feeds the results screen: the scanned messages, split by lane and sender, become one flat list
 * model in which a card entry is followed by its message rows. A new snapshot or filter starts the
 * list afresh; a staging change splices entries in place under a narrowing filter, and under "all"
 * only makes the touched cards read again. After a restart, entries can wait at the end of the
 * model and come in step by step, paced by the frames of a window. User choices go to the view
 * model or the screen, whose signals bring the result back here.
 */
#include "inboxreset/InboxResetResultsPresenter.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetMessageRow.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetSenderGroupCard.h"
#include "inboxreset/InboxResetTexts.h"
#include "ui/TovrelDesign.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace quorvane {

namespace {

// filters() pairs these with its names by position, so the two arrays must change together.
constexpr InboxResetListFilter allFilters[] = {InboxResetListFilter::all, InboxResetListFilter::staged,
                                               InboxResetListFilter::kept, InboxResetListFilter::unreviewed};

QString laneSymbol(InboxResetLane lane)
{
    switch (lane) {
    case InboxResetLane::act:
        return QStringLiteral("bolt.fill");
    case InboxResetLane::review:
        return QStringLiteral("eye.fill");
    case InboxResetLane::clear:
        return QStringLiteral("archivebox.fill");
    }
    return {};
}

QColor laneColor(InboxResetLane lane)
{
    switch (lane) {
    case InboxResetLane::act:
        return TovrelDesign::Color::brandPink();
    case InboxResetLane::review:
        return TovrelDesign::Color::brandPurple();
    case InboxResetLane::clear:
        return TovrelDesign::Color::brandBlue();
    }
    return {};
}

} // namespace

// Staged means an action other than keep, so a message whose action is keep but which is not in
// kept still counts as unreviewed. The filters overlap: a message with another action that is also
// in kept passes both staged and kept.
bool inboxResetFilterAdmits(InboxResetListFilter filter, const InboxResetMessageLocator& id,
                            const InboxResetStagedActions& actions, const InboxResetLocatorSet& kept)
{
    const auto found = actions.constFind(id);
    const bool staged = found != actions.constEnd() && *found != InboxResetAction::keep;
    switch (filter) {
    case InboxResetListFilter::all:
        return true;
    case InboxResetListFilter::staged:
        return staged;
    case InboxResetListFilter::kept:
        return kept.contains(id);
    case InboxResetListFilter::unreviewed:
        return !staged && !kept.contains(id);
    }
    return false;
}

// Walks the whole snapshot on each call, across all lanes and whatever the list shows at the
// moment.
qint64 inboxResetFilterCount(InboxResetListFilter filter, const InboxResetViewModel& model)
{
    const auto& snapshot = model.snapshot();
    if (!snapshot)
        return 0;
    qint64 count = 0;
    for (const InboxResetMessage& message : snapshot->messages)
        count += inboxResetFilterAdmits(filter, message.id(), model.actions(), model.reviewedKeepIDs()) ? 1 : 0;
    return count;
}

// Groups the admitted messages, one lane after the other. Entry i of lanes is the lane of message
// i in senders.messages(), and groups() receives positions in that list: if only messages 0 and 3
// pass, shown is 0, 3. A lane in which nothing passes gets no element.
QList<InboxResetLaneGroups> inboxResetResultsGroups(const InboxResetSenders& senders,
                                                    const QList<InboxResetLane>& lanes,
                                                    InboxResetListFilter filter, const InboxResetViewModel& model)
{
    QList<InboxResetLaneGroups> result;
    const QList<InboxResetMessage>& messages = senders.messages();
    for (const InboxResetLane lane : allInboxResetLanes) {
        QList<qsizetype> shown;
        for (qsizetype i = 0; i < messages.size(); ++i)
            if (lanes.value(i) == lane &&
                inboxResetFilterAdmits(filter, messages[i].id(), model.actions(), model.reviewedKeepIDs()))
                shown.append(i);
        if (!shown.isEmpty())
            result.append({lane, senders.groups(lane, shown)});
    }
    return result;
}

// --- the list of cards

InboxResetSenderGroupList::InboxResetSenderGroupList(const InboxResetViewModel& model,
                                                     const QHash<InboxResetMessageLocator, qsizetype>& positions,
                                                     QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_positions(positions)
{
}

// Identifies an entry across rebuilds; update() compares these keys to tell what left, came or
// stayed. The control character keeps the card's id and the message's id apart.
QString InboxResetSenderGroupList::Entry::key() const
{
    // A message's locator is unique in the snapshot; the card's id holds its lane.
    if (row < 0)
        return card->group.id;
    return card->group.id + QChar(0x1e) + card->group.messages.at(row).id().stableID();
}

// Flattens the cards: a group of 2 messages gives three entries with row -1, 0 and 1, where -1
// stands for the card itself. They share one Card, whose address is also the key into m_cardMaps.
QList<InboxResetSenderGroupList::Entry> InboxResetSenderGroupList::entriesOf(const QList<InboxResetLaneGroups>& next)
{
    QList<Entry> entries;
    for (const InboxResetLaneGroups& lane : next) {
        for (const InboxResetSenderGroup& group : lane.groups) {
            auto card = std::make_shared<const Card>(Card{group, lane.lane});
            entries.append({card, -1});
            for (qsizetype row = 0; row < group.messages.size(); ++row)
                entries.append({card, row});
        }
    }
    return entries;
}

// Waiting entries sit at the end of m_entries and stay hidden from the views: of 100 entries with
// 60 waiting, 40 are rows.
int InboxResetSenderGroupList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size() - m_waiting);
}

// Builds a card's map on first use and keeps it, since each entry of the card can ask for it. The
// key is an address, so the maps must go when the cards are replaced: a new Card could get an old
// address and would then show the old content.
QVariantMap InboxResetSenderGroupList::cardFor(const Card& card) const
{
    auto found = m_cardMaps.constFind(&card);
    if (found == m_cardMaps.constEnd())
        found = m_cardMaps.insert(&card, inboxResetSenderCardForView(inboxResetSenderCard(card.group, m_model)));
    return *found;
}

QVariant InboxResetSenderGroupList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& entry = m_entries.at(index.row());
    const Card& card = *entry.card;
    switch (role) {
    case IdRole:
        return card.group.id;
    case LaneRole:
        return inboxResetLaneRawValue(card.lane);
    case CardRole:
        return cardFor(card);
    case RowRole: {
        if (entry.row < 0)
            return {};
        const InboxResetMessage& message = card.group.messages.at(entry.row);
        // The position is the index that messageAt() takes; -1, for a message not in the table, is
        // turned down there.
        return inboxResetMessageRowForView(inboxResetMessageRow(message, m_model, m_model.currentTime()),
                                           m_positions.value(message.id(), -1));
    }
    case RowIndexRole:
        return int(entry.row);
    case LastInCardRole:
        return entry.row == card.group.messages.size() - 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> InboxResetSenderGroupList::roleNames() const
{
    return {{IdRole, "groupId"}, {LaneRole, "lane"},         {CardRole, "card"},
            {RowRole, "row"},    {RowIndexRole, "rowIndex"}, {LastInCardRole, "lastInCard"}};
}

// Sets the pace for later restarts. A batch of 0 ends pacing, and whatever still waits comes in
// now. Negative values count as 0.
void InboxResetSenderGroupList::setIntake(qsizetype batch, qsizetype firstScreen)
{
    m_batch = std::max<qsizetype>(batch, 0);
    m_firstScreen = std::max<qsizetype>(firstScreen, 0);
    if (m_batch == 0)
        takeAll();
}

bool InboxResetSenderGroupList::takeNextBatch()
{
    if (m_waiting == 0)
        return false;
    const qsizetype shown = m_entries.size() - m_waiting;
    // Small steps only until the first screen is full, then the rest at once. With a batch of 10,
    // a first screen of 25 and 100 entries, the steps are 10, 10, 10 and 70.
    const qsizetype count = m_batch > 0 && shown < m_firstScreen ? std::min(m_batch, m_waiting) : m_waiting;
    beginInsertRows({}, int(shown), int(shown + count - 1));
    // rowCount() is derived from m_waiting, so this has to change between the begin and end calls,
    // where the model announces its growth.
    m_waiting -= count;
    endInsertRows();
    return m_waiting > 0;
}

void InboxResetSenderGroupList::takeAll()
{
    if (m_waiting == 0)
        return;
    const qsizetype shown = m_entries.size() - m_waiting;
    beginInsertRows({}, int(shown), int(m_entries.size() - 1));
    m_waiting = 0;
    endInsertRows();
}

// Brings the list to the new groups. With restart it resets the model; otherwise it removes and
// inserts runs of rows around those that stay, and falls back to a reset when the order does not
// match.
void InboxResetSenderGroupList::update(const QList<InboxResetLaneGroups>& next, bool restart)
{
    // A change that keeps the list in place works over every entry: whatever still waits
    // comes in first (a change while a new list is coming in is rare and brief).
    if (restart) {
        m_pendingRefresh.clear(); // every entry reads afresh
    } else {
        takeAll();
        // Pending refreshes are row numbers of the list as it is now, and would name other entries
        // once rows are removed or inserted.
        flushRefreshes();
    }
    QList<Entry> entries = entriesOf(next);
    QList<InboxResetSenderGroup> groups;
    QList<InboxResetLane> lanes;
    for (const InboxResetLaneGroups& lane : next) {
        groups.append(lane.groups);
        lanes.append(QList<InboxResetLane>(lane.groups.size(), lane.lane));
    }
    QStringList nextKeys;
    QStringList keys;
    if (!restart) {
        nextKeys.reserve(entries.size());
        for (const Entry& entry : entries)
            nextKeys.append(entry.key());
        keys.reserve(m_entries.size());
        for (const Entry& entry : m_entries)
            keys.append(entry.key());
    }

    if (!restart && keys != nextKeys) {
        // Entries that left go, new ones come in their place, each run of neighbours in one
        // step; whatever is left keeps its delegate.
        const QSet<QString> staying(nextKeys.cbegin(), nextKeys.cend());
        // From the end, so that a removal leaves the rows still to be visited where they are. With
        // keys a, b, c, d of which a and d stay, rows 1 to 2 go in one step and the loop goes on
        // at row 0.
        for (qsizetype last = keys.size() - 1; last >= 0; --last) {
            if (staying.contains(keys[last]))
                continue;
            qsizetype first = last;
            while (first > 0 && !staying.contains(keys[first - 1]))
                --first;
            beginRemoveRows({}, int(first), int(last));
            keys.remove(first, last - first + 1);
            m_entries.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
        const QSet<QString> present(keys.cbegin(), keys.cend());
        // Forwards this time: with everything before it in place, a position in nextKeys is also
        // the row to insert at. From a, d to a, b, c, d the run is rows 1 to 2.
        for (qsizetype first = 0; first < nextKeys.size(); ++first) {
            if (present.contains(nextKeys[first]))
                continue;
            qsizetype last = first;
            while (last + 1 < nextKeys.size() && !present.contains(nextKeys[last + 1]))
                ++last;
            if (first > keys.size()) {
                restart = true; // the old order does not hold the new one
                break;
            }
            beginInsertRows({}, int(first), int(last));
            for (qsizetype i = first; i <= last; ++i) {
                keys.insert(i, nextKeys[i]);
                m_entries.insert(i, entries[i]);
            }
            endInsertRows();
            first = last;
        }
        // Removing and inserting cannot repair a changed order: a, b against b, a passes both
        // loops untouched and still differs here.
        restart = restart || keys != nextKeys; // the order changed: start afresh
    }
    if (restart) {
        beginResetModel();
        m_entries = std::move(entries);
        // With pacing on, the reset list starts with no rows at all; takeNextBatch() or takeAll()
        // brings them in.
        m_waiting = m_batch > 0 ? m_entries.size() : 0;
        m_groups = std::move(groups);
        m_lanes = std::move(lanes);
        m_cardMaps.clear();
        endResetModel();
        return;
    }
    // The same entries in the same order: take the new cards and let every entry read again.
    m_entries = std::move(entries);
    m_groups = std::move(groups);
    m_lanes = std::move(lanes);
    // The entries that stayed have a new Card too, and a neighbour that came or went may have
    // changed their row index or whether they are last in the card.
    refreshAll();
}

// Makes the cards that hold one of these messages read again without moving entries. The first
// chunk goes out at once, unless one is already queued, which then takes the new rows along.
void InboxResetSenderGroupList::refresh(const InboxResetLocatorSet& messages)
{
    if (messages.isEmpty())
        return;
    // A card reads every message of its sender (its other lanes too), and each of its entries
    // draws the card's outline: a touched card reads again whole.
    QHash<const Card*, bool> touched;
    // Decides once per card and remembers the answer, since the loops ask for each entry. A hit
    // also drops the cached map, or the views would be handed the old one again.
    const auto touches = [&](const Card& card) {
        auto found = touched.constFind(&card);
        if (found == touched.constEnd()) {
            const auto& all = card.group.allMessages;
            const bool hit = std::any_of(all.cbegin(), all.cend(),
                                         [&](const InboxResetMessage& m) { return messages.contains(m.id()); });
            if (hit)
                m_cardMaps.remove(&card);
            found = touched.insert(&card, hit);
        }
        return *found;
    };
    for (const Entry& entry : m_entries) // the waiting ones too: none may keep a stale card
        touches(*entry.card);
    QList<int> dirty;
    for (int i = 0, shown = rowCount(); i < shown; ++i)
        if (touched.value(m_entries[i].card.get()))
            dirty.append(i);
    if (dirty.isEmpty())
        return;
    QList<int> merged;
    // Both lists are ascending, as std::set_union requires, and the result holds each row once: 3,
    // 4 and 4, 7 give 3, 4, 7.
    std::set_union(m_pendingRefresh.cbegin(), m_pendingRefresh.cend(), dirty.cbegin(), dirty.cend(),
                   std::back_inserter(merged));
    m_pendingRefresh = std::move(merged);
    if (!m_refreshScheduled)
        refreshNextChunk();
}

// Signals at most refreshChunk rows and leaves the rest to a later turn of the event loop, so that
// a change to many cards is spread out. If the pending rows were cleared since this was queued,
// the count is 0 and nothing is signalled.
void InboxResetSenderGroupList::refreshNextChunk()
{
    m_refreshScheduled = false;
    const qsizetype count = std::min(refreshChunk, m_pendingRefresh.size());
    for (qsizetype i = 0; i < count;) {
        // Neighbours in one step.
        qsizetype last = i;
        // Pending rows 3, 4, 5, 9 give two signals, one for 3 to 5 and one for 9.
        while (last + 1 < count && m_pendingRefresh[last + 1] == m_pendingRefresh[last] + 1)
            ++last;
        Q_EMIT dataChanged(index(m_pendingRefresh[i]), index(m_pendingRefresh[last]), {CardRole, RowRole});
        i = last + 1;
    }
    m_pendingRefresh.remove(0, count);
    if (!m_pendingRefresh.isEmpty() && !m_refreshScheduled) {
        m_refreshScheduled = true;
        QMetaObject::invokeMethod(this, &InboxResetSenderGroupList::refreshNextChunk, Qt::QueuedConnection);
    }
}

// Signals the pending rows now, without chunks. A call of refreshNextChunk() that is still queued
// then finds nothing, or only rows added later.
void InboxResetSenderGroupList::flushRefreshes()
{
    while (!m_pendingRefresh.isEmpty()) {
        const int row = m_pendingRefresh.takeFirst();
        if (row < rowCount())
            Q_EMIT dataChanged(index(row), index(row), {CardRole, RowRole});
    }
}

void InboxResetSenderGroupList::refreshAll()
{
    m_pendingRefresh.clear(); // all of them read now
    m_cardMaps.clear();
    if (const int shown = rowCount(); shown > 0)
        Q_EMIT dataChanged(index(0), index(shown - 1), {CardRole, RowRole, RowIndexRole, LastInCardRole});
}

// --- the screen

InboxResetResultsPresenter::InboxResetResultsPresenter(InboxResetScreen& screen, QObject* parent)
    : QObject(parent)
    , m_screen(screen)
    , m_model(&screen.viewModel())
    , m_filter(screen.filter())
    , m_list(screen.viewModel(), m_positions)
{
    InboxResetViewModel* model = m_model.data();
    connect(model, &InboxResetViewModel::snapshotChanged, this, &InboxResetResultsPresenter::snapshotChanged);
    for (const auto signal : {&InboxResetViewModel::actionsChanged, &InboxResetViewModel::reviewedKeepIDsChanged,
                              &InboxResetViewModel::automaticSelectionIDsChanged})
        connect(model, signal, this, &InboxResetResultsPresenter::stagingChanged);
    // The message being opened is not among the state that takeStagingChanges() compares, so here
    // the whole list reads again.
    connect(model, &InboxResetViewModel::openingMessageIDChanged, &m_list, &InboxResetSenderGroupList::refreshAll);
    connect(&screen, &InboxResetScreen::changed, this, &InboxResetResultsPresenter::screenChanged);
    // The rows are built with currentTime(), which moves on without a signal; the timer makes them
    // read it again.
    m_dates.setInterval(dateRefresh);
    connect(&m_dates, &QTimer::timeout, this, &InboxResetResultsPresenter::refreshDates);
    m_dates.start();
    snapshotChanged();
}

// Renews what is derived from the snapshot before the list is built from it: the lane of each
// message, in snapshot order, and its position by locator. The old values go first, so without a
// snapshot the list ends up empty.
void InboxResetResultsPresenter::snapshotChanged()
{
    m_senders.reset();
    m_lanes.clear();
    m_positions.clear();
    if (const auto& snapshot = m_model->snapshot()) {
        m_senders.emplace(snapshot->messages, &InboxResetViewModel::senderKey);
        m_lanes.reserve(snapshot->messages.size());
        for (qsizetype i = 0; i < snapshot->messages.size(); ++i) {
            m_lanes.append(m_model->classification(snapshot->messages[i]).lane);
            m_positions.insert(snapshot->messages[i].id(), i);
        }
    }
    rebuild(true);
}

void InboxResetResultsPresenter::stagingChanged()
{
    if (m_filter != InboxResetListFilter::all) {
        rebuild(false); // cards come and go with the filter: at once
        return;
    }
    // Under "all" staging never moves a card. The touched cards read again once every change
    // of this turn is in (one choice changes several sets), in a turn of their own.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &InboxResetResultsPresenter::refreshStaging, Qt::QueuedConnection);
}

void InboxResetResultsPresenter::refreshStaging()
{
    // Cleared first, so that a change made from here on queues a new call. If a rebuild came in
    // between, it has already taken the changes and the set below may be empty.
    m_refreshQueued = false;
    m_list.refresh(takeStagingChanges());
    Q_EMIT changed();
}

// Gives the messages whose action, keep mark or automatic selection differs from what was read
// last, and records the present state as read, so a second call with no change in between gives an
// empty set. An id counts when it was added, removed or, for actions, given another value.
InboxResetLocatorSet InboxResetResultsPresenter::takeStagingChanges()
{
    InboxResetLocatorSet changed;
    const InboxResetStagedActions& actions = m_model->actions();
    for (auto it = actions.cbegin(); it != actions.cend(); ++it) {
        const auto found = m_readActions.constFind(it.key());
        if (found == m_readActions.cend() || *found != it.value())
            changed.insert(it.key());
    }
    for (auto it = m_readActions.cbegin(); it != m_readActions.cend(); ++it)
        if (!actions.contains(it.key()))
            changed.insert(it.key());
    for (const auto& [read, now] : {std::pair{&m_readKeeps, &m_model->reviewedKeepIDs()},
                                    std::pair{&m_readAutomatic, &m_model->automaticSelectionIDs()}}) {
        for (const auto& id : *now)
            if (!read->contains(id))
                changed.insert(id);
        for (const auto& id : *read)
            if (!now->contains(id))
                changed.insert(id);
    }
    m_readActions = actions;
    m_readKeeps = m_model->reviewedKeepIDs();
    m_readAutomatic = m_model->automaticSelectionIDs();
    return changed;
}

void InboxResetResultsPresenter::screenChanged()
{
    // A signal that leaves the filter as it was must end here, or the list would restart for
    // nothing.
    if (m_screen.filter() == m_filter)
        return;
    m_filter = m_screen.filter();
    rebuild(true);
}

// Brings the list in line with snapshot, filter and staging. A requested restart is announced with
// listRestarted(). The intake comes last, as a reset may have left entries waiting.
void InboxResetResultsPresenter::rebuild(bool restart)
{
    // Every entry reads the staging as it is now.
    takeStagingChanges();
    // Under "all" staging never moves a card: only the cards read their state again.
    if (!restart && m_filter == InboxResetListFilter::all)
        m_list.refreshAll();
    else
        m_list.update(m_senders ? inboxResetResultsGroups(*m_senders, m_lanes, m_filter, *m_model)
                                : QList<InboxResetLaneGroups>{},
                      restart);
    Q_EMIT changed();
    if (restart)
        Q_EMIT listRestarted();
    continueIntake();
}

// Lets a window's frames pace the intake; null ends pacing and brings in all that waits. The
// previous window is disconnected first, or its frames would go on asking for entries.
void InboxResetResultsPresenter::paceListBy(QQuickWindow* window)
{
    if (m_pacer)
        disconnect(m_pacer, nullptr, this, nullptr);
    m_pacer = window;
    if (!window) {
        m_list.setIntake(0, 0);
        return;
    }
    m_list.setIntake(intakeBatch, intakeFirstScreen);
    // Queued: the next entries come in a turn of their own, after the frame is out.
    connect(window, &QQuickWindow::frameSwapped, this, &InboxResetResultsPresenter::intakeAfterFrame,
            Qt::QueuedConnection);
    // A window hidden halfway may swap no more frames; this call then takes in the rest.
    connect(window, &QWindow::visibleChanged, this, &InboxResetResultsPresenter::continueIntake, Qt::QueuedConnection);
}

// Asks for the next step rather than taking it: the frame requested here ends in frameSwapped,
// which calls intakeAfterFrame(), and that returns here while entries wait. Without a visible,
// exposed window it takes them all in one go.
void InboxResetResultsPresenter::continueIntake()
{
    if (m_list.waitingEntries() == 0)
        return;
    if (m_pacer && m_pacer->isVisible() && m_pacer->isExposed()) {
        m_pacer->update(); // a frame, after which the next entries come
        return;
    }
    // Nothing is painted: there is no frame to keep short, and none would ask for more.
    while (m_list.takeNextBatch()) {
    }
}

void InboxResetResultsPresenter::intakeAfterFrame()
{
    // frameSwapped also comes for frames that have nothing to do with the intake, long after the
    // list is complete.
    if (m_list.waitingEntries() == 0)
        return;
    if (m_list.takeNextBatch())
        continueIntake();
}

// Runs a made-up message through the same functions as real entries, so both maps have the form a
// real entry has. The position -1 keeps the row from naming a message of the snapshot.
QVariantMap InboxResetResultsPresenter::sampleEntry() const
{
    InboxResetMessage message;
    message.accountName = QStringLiteral("Account");
    message.sender = QStringLiteral("Sender");
    message.senderAddress = QStringLiteral("sender@example.com");
    message.subject = QStringLiteral("Subject");
    message.dateSent = m_model->currentTime();
    message.isFlagged = true;
    InboxResetSenderGroup group;
    group.id = QStringLiteral("sample");
    group.displayName = message.sender;
    group.address = message.senderAddress;
    group.accountName = message.accountName;
    group.messages = {message};
    group.allMessages = group.messages;
    return {{QStringLiteral("card"), inboxResetSenderCardForView(inboxResetSenderCard(group, *m_model))},
            {QStringLiteral("row"), inboxResetMessageRowForView(inboxResetMessageRow(message, *m_model, m_model->currentTime()), -1)}};
}

QString InboxResetResultsPresenter::truncationNotice() const
{
    const auto& snapshot = m_model->snapshot();
    if (!snapshot || !snapshot->truncated)
        return {};
    return trCount("inbox_reset.scope.truncated", InboxResetViewModel::scanLimit);
}

QString InboxResetResultsPresenter::omissionNotice() const
{
    const auto& snapshot = m_model->snapshot();
    if (!snapshot || snapshot->omittedCount < 1)
        return {};
    return trCount("inbox_reset.scope.omitted", snapshot->omittedCount);
}

// Each lane gets a tile, even one without messages, whereas inboxResetResultsGroups() leaves empty
// lanes out.
QVariantList InboxResetResultsPresenter::laneTiles() const
{
    QVariantList tiles;
    for (const InboxResetLane lane : allInboxResetLanes) {
        QVariantMap tile = m_list.laneHeader(inboxResetLaneRawValue(lane));
        tile.insert(QStringLiteral("count"),
                    trCount("inbox_reset.message_count", m_model->hasSnapshot() ? qint64(m_model->count(lane)) : 0));
        tiles.append(tile);
    }
    return tiles;
}

// Takes the raw lane name, the same one that LaneRole gives. An unknown name gives an empty map.
QVariantMap InboxResetSenderGroupList::laneHeader(const QString& name) const
{
    const auto lane = inboxResetLaneFromRawValue(name);
    if (!lane)
        return {};
    return {{QStringLiteral("lane"), name},
            {QStringLiteral("title"), inboxResetLaneTitle(*lane)},
            {QStringLiteral("subtitle"), inboxResetLaneSubtitle(*lane)},
            {QStringLiteral("symbol"), laneSymbol(*lane)},
            {QStringLiteral("color"), laneColor(*lane)}};
}

QString InboxResetResultsPresenter::automaticTitle() const
{
    return trCount("inbox_reset.automatic.title", qint64(m_model->automaticSelectionIDs().size()));
}

QVariantList InboxResetResultsPresenter::filters() const
{
    QVariantList filters;
    static const char* const names[] = {"all", "staged", "kept", "unreviewed"};
    for (int i = 0; i < 4; ++i) {
        const InboxResetListFilter filter = allFilters[i];
        const bool selected = filter == m_filter;
        filters.append(QVariantMap{
            {QStringLiteral("name"), QString::fromLatin1(names[i])},
            {QStringLiteral("title"), listFilterTitle(filter)},
            {QStringLiteral("count"), QLocale().toString(inboxResetFilterCount(filter, *m_model))},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("value"), selected ? quorvane::tr("inbox_reset.filter.selected") : QString()}});
    }
    return filters;
}

bool InboxResetResultsPresenter::filterEmpty() const
{
    return inboxResetFilterCount(m_filter, *m_model) == 0;
}

void InboxResetResultsPresenter::setFilter(const QString& name)
{
    // m_filter is left alone here; screenChanged() takes the new filter over when the screen
    // signals.
    m_screen.setListFilter(name);
}

void InboxResetResultsPresenter::clearAutomaticSelections()
{
    m_model->clearAutomaticSelections();
}

void InboxResetResultsPresenter::senderControl(const QString& groupId, const QString& name)
{
    const auto control = inboxResetSenderControlFromName(name);
    if (!control)
        return;
    for (const InboxResetSenderGroup& group : m_list.groups()) {
        if (group.id == groupId) {
            // A copy: the call changes the staging, which rebuilds the list under us.
            const InboxResetSenderGroup chosen = group;
            runInboxResetSenderControl(*control, chosen, *m_model);
            return;
        }
    }
}

// The pointer leads into the snapshot and is good only until that is replaced, so the callers copy
// the message before they call the view model. An index out of range, -1 included, gives null.
const InboxResetMessage* InboxResetResultsPresenter::messageAt(int index) const
{
    const auto& snapshot = m_model->snapshot();
    if (!snapshot || index < 0 || index >= snapshot->messages.size())
        return nullptr;
    return &snapshot->messages[index];
}

void InboxResetResultsPresenter::stageMessage(int index, const QString& actionName)
{
    const auto action = inboxResetActionFromText(actionName);
    if (const InboxResetMessage* message = messageAt(index); message && action) {
        const InboxResetMessage chosen = *message;
        m_model->setAction(*action, chosen);
    }
}

void InboxResetResultsPresenter::openMessage(int index)
{
    if (const InboxResetMessage* message = messageAt(index)) {
        const InboxResetMessage chosen = *message;
        m_model->openInMail(chosen);
    }
}

QString InboxResetResultsPresenter::text(const QString& key) const
{
    // The UTF-8 bytes are a temporary that lives until the end of the full expression: long enough
    // for the call, but the pointer must not be stored. textWith() relies on the same.
    return quorvane::tr(key.toUtf8().constData());
}

QString InboxResetResultsPresenter::textWith(const QString& key, qint64 number) const
{
    return trFormat(key.toUtf8().constData(), number);
}

void InboxResetResultsPresenter::refreshDates()
{
    m_list.refreshAll();
}

} // namespace quorvane
