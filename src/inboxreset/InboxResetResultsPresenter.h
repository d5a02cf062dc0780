#pragma once

// The results screen over one root view's state: the scope notices, the lane tiles, the
// automatic-selections banner, the filter bar with its live counts, and the list of sender
// cards (a list model, so that the view creates cards only as they come into sight). Every
// decision is made here on the main thread; QML binds and lays out.

#include "inboxreset/InboxResetLanes.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetSenderGroups.h"
#include "inboxreset/InboxResetViewModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvane {

class InboxResetScreen;

// Whether the filter shows the message. A staged keep is no staging; staged and kept are
// asked independently, so a message can be both and is then not unreviewed.
bool inboxResetFilterAdmits(InboxResetListFilter filter, const InboxResetMessageLocator& id,
                            const InboxResetStagedActions& actions, const InboxResetLocatorSet& kept);
// How many snapshot messages the filter shows, over every lane; 0 without a snapshot.
qint64 inboxResetFilterCount(InboxResetListFilter filter, const InboxResetViewModel& model);

// The sender groups of every lane in lane order (act, review, clear), each lane sorted; a
// lane without shown messages gives none.
struct InboxResetLaneGroups {
    InboxResetLane lane;
    QList<InboxResetSenderGroup> groups;
};
QList<InboxResetLaneGroups> inboxResetResultsGroups(const InboxResetSenders& senders,
                                                    const QList<InboxResetLane>& lanes,
                                                    InboxResetListFilter filter, const InboxResetViewModel& model);

// The sender cards as one flat list: each card is an entry for its header followed by an entry
// per shown message, so that the view makes a header or a row only as it comes into sight,
// however many messages a card holds. The role "lane" lets the view head each lane.
class InboxResetSenderGroupList : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, LaneRole, CardRole, RowRole, RowIndexRole, LastInCardRole };

    InboxResetSenderGroupList(const InboxResetViewModel& model, const QHash<InboxResetMessageLocator, qsizetype>& positions,
                              QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The cards, in list order, and the lane of each.
    const QList<InboxResetSenderGroup>& groups() const { return m_groups; }
    const QList<InboxResetLane>& lanes() const { return m_lanes; }
    // Takes the new groups: entries that left are removed and new ones inserted, so headers
    // and rows in sight stay; a restart (new filter, new snapshot) starts the list afresh.
    void update(const QList<InboxResetLaneGroups>& next, bool restart);
    // Every entry reads its state again (staging, opening, the time of day).
    void refreshAll();
    // The entries of every card holding one of these messages (among all its sender's
    // messages) read their state again, `refreshChunk` entries per turn of the event loop so
    // that a large card never re-reads in one go; the rest keep what they show.
    void refresh(const InboxResetLocatorSet& messages);
    static constexpr qsizetype refreshChunk = 4;
    // Entries told to read again in a later turn.
    qsizetype pendingRefreshes() const { return m_pendingRefresh.size(); }

    // A list started afresh reaches the view a few entries at a time, first `batch` entries
    // per step until `firstScreen` entries are there (more than a window shows), then the
    // rest in one step: the view makes a header or row for each entry in sight, and making a
    // whole screen of them at once would hold up a frame. 0 hands over every entry at once.
    void setIntake(qsizetype batch, qsizetype firstScreen);
    // Entries of the current list the view has not been given yet.
    qsizetype waitingEntries() const { return m_waiting; }
    // Hands the view the next step's entries; answers whether more wait.
    bool takeNextBatch();
    // The header of a lane by its raw value: title, subtitle, symbol and colour.
    Q_INVOKABLE QVariantMap laneHeader(const QString& lane) const;

private:
    struct Card {
        InboxResetSenderGroup group;
        InboxResetLane lane;
    };
    // A card's header (row -1) or one of its shown messages. An entry keeps its card alive, so
    // that it reads consistently while the list is being changed under the view.
    struct Entry {
        std::shared_ptr<const Card> card;
        qsizetype row = -1;
        QString key() const;
    };
    static QList<Entry> entriesOf(const QList<InboxResetLaneGroups>& next);
    QVariantMap cardFor(const Card& card) const;

    void takeAll();
    void refreshNextChunk();
    // Whatever still waits to read again does so now (the rows are about to move).
    void flushRefreshes();

    const InboxResetViewModel& m_model;
    const QHash<InboxResetMessageLocator, qsizetype>& m_positions;
    // Every entry of the list; the last m_waiting of them are not yet given to the view.
    QList<Entry> m_entries;
    qsizetype m_waiting = 0;
    qsizetype m_batch = 0;
    qsizetype m_firstScreen = 0;
    QList<InboxResetSenderGroup> m_groups;
    QList<InboxResetLane> m_lanes;
    // A card's map is read by its header and every row; made once per change.
    mutable QHash<const Card*, QVariantMap> m_cardMaps;
    // Shown entries to read again, in list order.
    QList<int> m_pendingRefresh;
    bool m_refreshScheduled = false;
};

class InboxResetResultsPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString truncationNotice READ truncationNotice NOTIFY changed)
    Q_PROPERTY(QString omissionNotice READ omissionNotice NOTIFY changed)
    Q_PROPERTY(QVariantList laneTiles READ laneTiles NOTIFY changed)
    Q_PROPERTY(bool showsAutomaticBanner READ showsAutomaticBanner NOTIFY changed)
    Q_PROPERTY(QString automaticTitle READ automaticTitle NOTIFY changed)
    Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
    Q_PROPERTY(bool filterEmpty READ filterEmpty NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* groups READ groupList CONSTANT)
    Q_PROPERTY(QVariantMap sampleEntry READ sampleEntry CONSTANT)

public:
    // How often the rows' relative dates are read again while the screen exists.
    static constexpr std::chrono::seconds dateRefresh{60};

    InboxResetResultsPresenter(InboxResetScreen& screen, QObject* parent = nullptr);

    QString truncationNotice() const;
    QString omissionNotice() const;
    QVariantList laneTiles() const;
    bool showsAutomaticBanner() const { return !m_model->automaticSelectionIDs().isEmpty(); }
    QString automaticTitle() const;
    QVariantList filters() const;
    bool filterEmpty() const;
    QAbstractItemModel* groupList() { return &m_list; }
    // A card ("card") and a row ("row") as the list gives them, over a made-up unread,
    // flagged message: the view makes one of each out of sight before results come, so that
    // the first real cards do not pay for what is made only once (types, symbols, fonts).
    QVariantMap sampleEntry() const;
    const InboxResetSenderGroupList& list() const { return m_list; }

    // How many entries of a list started afresh reach the view per painted frame, and up to
    // which entry it is paced so (the rows of a tall window and some more).
    static constexpr qsizetype intakeBatch = 2;
    static constexpr qsizetype intakeFirstScreen = 48;
    // From now on a list started afresh reaches the view over the frames `window` paints
    // (while it shows nothing it gets every entry at once); without a window every entry comes
    // at once.
    void paceListBy(QQuickWindow* window);

    Q_INVOKABLE void setFilter(const QString& name);
    Q_INVOKABLE void clearAutomaticSelections();
    // A card control by the card's id and the control's name.
    Q_INVOKABLE void senderControl(const QString& groupId, const QString& control);
    // A row's menu choice and open button, by the message's place in the snapshot.
    Q_INVOKABLE void stageMessage(int index, const QString& action);
    Q_INVOKABLE void openMessage(int index);
    Q_INVOKABLE void refreshDates();
    // A fixed text the QML shows as it is, and one with a single integer.
    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE QString textWith(const QString& key, qint64 number) const;

Q_SIGNALS:
    void changed();
    // The list starts again at its top (a new filter or a new snapshot).
    void listRestarted();

private:
    void snapshotChanged();
    void stagingChanged();
    // The staging as the list's entries last read it becomes the model's; answers the
    // messages whose staging differs.
    InboxResetLocatorSet takeStagingChanges();
    void refreshStaging();
    void screenChanged();
    void rebuild(bool restart);
    const InboxResetMessage* messageAt(int index) const;
    // The next entries once the window has painted what it was given; at once when it paints
    // nothing.
    void continueIntake();
    void intakeAfterFrame();

    InboxResetScreen& m_screen;
    QPointer<InboxResetViewModel> m_model;
    std::optional<InboxResetSenders> m_senders;
    QList<InboxResetLane> m_lanes; // per snapshot message
    QHash<InboxResetMessageLocator, qsizetype> m_positions;
    InboxResetListFilter m_filter = InboxResetListFilter::all;
    InboxResetSenderGroupList m_list;
    // The staging the entries last read.
    InboxResetStagedActions m_readActions;
    InboxResetLocatorSet m_readKeeps;
    InboxResetLocatorSet m_readAutomatic;
    bool m_refreshQueued = false;
    QPointer<QQuickWindow> m_pacer;
    QTimer m_dates;
};

} // namespace quorvane
