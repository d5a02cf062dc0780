#include "inboxreset/InboxResetResultsPresenter.h"

#include "foundation/Localization.h"
#include "inboxreset/InboxResetMessageRow.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetSenderGroupCard.h"
#include "ui/TovrelDesign.h"

#include <QLocale>

namespace quorvane {

namespace {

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

int InboxResetSenderGroupList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant InboxResetSenderGroupList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const InboxResetSenderGroup& group = m_groups.at(index.row());
    switch (role) {
    case IdRole:
        return group.id;
    case LaneRole:
        return inboxResetLaneRawValue(m_lanes.at(index.row()));
    case CardRole:
        return inboxResetSenderCardForView(inboxResetSenderCard(group, m_model));
    case RowsRole: {
        QVariantList rows;
        const QDateTime now = m_model.currentTime();
        for (const InboxResetMessage& message : group.messages)
            rows.append(inboxResetMessageRowForView(inboxResetMessageRow(message, m_model, now),
                                                    m_positions.value(message.id(), -1)));
        return rows;
    }
    case RowCountRole:
        return int(group.messages.size());
    default:
        return {};
    }
}

QHash<int, QByteArray> InboxResetSenderGroupList::roleNames() const
{
    return {{IdRole, "groupId"}, {LaneRole, "lane"}, {CardRole, "card"}, {RowsRole, "rows"}, {RowCountRole, "rowCount"}};
}

void InboxResetSenderGroupList::update(const QList<InboxResetLaneGroups>& next, bool restart)
{
    QList<InboxResetSenderGroup> groups;
    QList<InboxResetLane> lanes;
    for (const InboxResetLaneGroups& lane : next) {
        groups.append(lane.groups);
        lanes.append(QList<InboxResetLane>(lane.groups.size(), lane.lane));
    }
    QStringList nextIds;
    for (const InboxResetSenderGroup& group : groups)
        nextIds.append(group.id);
    QStringList ids;
    for (const InboxResetSenderGroup& group : m_groups)
        ids.append(group.id);

    if (!restart && ids != nextIds) {
        // Cards that left go, new ones come in their place; whatever is left keeps its delegate.
        const QSet<QString> staying(nextIds.cbegin(), nextIds.cend());
        for (qsizetype row = ids.size() - 1; row >= 0; --row) {
            if (!staying.contains(ids[row])) {
                beginRemoveRows({}, int(row), int(row));
                ids.removeAt(row);
                m_groups.removeAt(row);
                m_lanes.removeAt(row);
                endRemoveRows();
            }
        }
        const QSet<QString> present(ids.cbegin(), ids.cend());
        for (qsizetype row = 0; row < nextIds.size(); ++row) {
            if (!present.contains(nextIds[row])) {
                beginInsertRows({}, int(row), int(row));
                ids.insert(row, nextIds[row]);
                m_groups.insert(row, groups[row]);
                m_lanes.insert(row, lanes[row]);
                endInsertRows();
            }
        }
        restart = ids != nextIds; // the order changed: start afresh
    }
    if (restart) {
        beginResetModel();
        m_groups = std::move(groups);
        m_lanes = std::move(lanes);
        endResetModel();
        return;
    }
    m_groups = std::move(groups);
    m_lanes = std::move(lanes);
    refreshAll();
}

void InboxResetSenderGroupList::refreshAll()
{
    if (!m_groups.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_groups.size()) - 1), {CardRole, RowsRole, RowCountRole});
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
    connect(model, &InboxResetViewModel::openingMessageIDChanged, &m_list, &InboxResetSenderGroupList::refreshAll);
    connect(&screen, &InboxResetScreen::changed, this, &InboxResetResultsPresenter::screenChanged);
    m_dates.setInterval(dateRefresh);
    connect(&m_dates, &QTimer::timeout, this, &InboxResetResultsPresenter::refreshDates);
    m_dates.start();
    snapshotChanged();
}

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
    rebuild(false);
}

void InboxResetResultsPresenter::screenChanged()
{
    if (m_screen.filter() == m_filter)
        return;
    m_filter = m_screen.filter();
    rebuild(true);
}

void InboxResetResultsPresenter::rebuild(bool restart)
{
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
}

QString InboxResetResultsPresenter::truncationNotice() const
{
    const auto& snapshot = m_model->snapshot();
    if (!snapshot || !snapshot->truncated)
        return {};
    return trFormat("inbox_reset.scope.truncated", InboxResetViewModel::scanLimit);
}

QString InboxResetResultsPresenter::omissionNotice() const
{
    const auto& snapshot = m_model->snapshot();
    if (!snapshot || snapshot->omittedCount < 1)
        return {};
    return trFormat("inbox_reset.scope.omitted", snapshot->omittedCount);
}

QVariantList InboxResetResultsPresenter::laneTiles() const
{
    QVariantList tiles;
    for (const InboxResetLane lane : allInboxResetLanes) {
        QVariantMap tile = m_list.laneHeader(inboxResetLaneRawValue(lane));
        tile.insert(QStringLiteral("count"),
                    trFormat("inbox_reset.message_count", m_model->hasSnapshot() ? qint64(m_model->count(lane)) : 0));
        tiles.append(tile);
    }
    return tiles;
}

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
    return trFormat("inbox_reset.automatic.title", qint64(m_model->automaticSelectionIDs().size()));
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
