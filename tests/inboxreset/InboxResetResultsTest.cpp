// The results screen over a live view model: what each filter shows and counts, the sender
// groups across lanes, the scope notices and the banner, then the sender card and message row
// tables, and the list of cards as a view sees it.

#include "InboxResetViewModelFixture.h"
#include "inboxreset/InboxResetMessageRow.h"
#include "inboxreset/InboxResetResultsPresenter.h"
#include "inboxreset/InboxResetScreen.h"
#include "inboxreset/InboxResetScreens.h"
#include "inboxreset/InboxResetSenderGroupCard.h"
#include "inboxreset/InboxResetTexts.h"

namespace quorvane::test {
namespace {

// Lanes by the classification rule: unread and recent acts, read and recent is reviewed, read
// and old is cleared.
InboxResetMessage actMail(qint64 id, const QString& who) { return mail(id, who, false, 3); }
// The ages 5 and 40 must stay on opposite sides of the line the classification draws between
// recent and old, because many lane expectations below rest on these helpers.
InboxResetMessage reviewMail(qint64 id, const QString& who) { return mail(id, who, true, 5); }
InboxResetMessage clearMail(qint64 id, const QString& who) { return mail(id, who, true, 40); }

// Runs the real screen and presenter over the view model, with the scans and message opens
// answered by a fake. card() and row() compute their state anew from the model on each call, so a
// test can read them before and after a change without holding stale values.
class InboxResetResultsTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the screen is built from its model and its
        // activity object.
        ViewModelTest::SetUp();
        InboxResetScreen::Actions actions;
        actions.choices = &store;
        actions.now = [] { return now; };
        actions.activity = activity.get();
        screen = std::make_unique<InboxResetScreen>(*model, nullptr, actions);
    }
    // Tests act through this presenter as the view would, and read the outcome from the model or
    // from card() and row().
    InboxResetResultsPresenter& results() { return screen->results(); }
    // Takes the model through a whole scan up to the results phase; the snapshot is what the fake
    // scan returns. GoogleTest allows its ASSERT macros only in functions returning void, and a
    // failure here ends show() but not the calling test.
    void show(const QList<InboxResetMessage>& messages, bool truncated = false, qint64 omitted = 0)
    {
        presentReady();
        model->startScan();
        // The scan request reaches the fake through the event loop, and back() below needs a
        // non-empty list.
        ASSERT_TRUE(settle([&] { return !fake.scans.isEmpty(); }));
        InboxResetSnapshot snapshot = snapshotOf(messages);
        snapshot.truncated = truncated;
        snapshot.omittedCount = omitted;
        fake.scans.back()->succeed(snapshot);
        ASSERT_TRUE(settle([&] { return model->phase() == Phase::results; }));
    }
    // Tests address messages by their position in the list given to show(), counted from 0 and
    // unrelated to the message id. A snapshot must be present, so show() has to run first.
    const InboxResetMessage& at(int index) const { return model->snapshot()->messages[index]; }
    // Card ids in list order, which is how the tests see both the grouping and the sorting.
    QStringList groupIds() const
    {
        QStringList ids;
        for (const auto& group : screen->results().list().groups())
            ids.append(group.id);
        return ids;
    }
    // Returns a copy of the first card for that sender. Someone with cards in several lanes is
    // therefore represented by the uppermost one. If there is none, the test is marked as failed
    // and goes on with an empty group.
    InboxResetSenderGroup group(const QString& who) const
    {
        for (const auto& group : screen->results().list().groups())
            if (group.address == who + QStringLiteral("@shop.example"))
                return group;
        ADD_FAILURE() << "no group of " << who.toStdString();
        return {};
    }
    InboxResetSenderCardState card(const QString& who) const { return inboxResetSenderCard(group(who), *model); }
    InboxResetMessageRowState row(int index) const { return inboxResetMessageRow(at(index), *model, now); }
    // An unknown filter name gives an empty map, whose values read as empty strings, so a
    // comparison fails instead of crashing.
    QVariantMap filter(const char* name)
    {
        for (const QVariant& f : results().filters())
            if (f.toMap().value(QStringLiteral("name")) == QLatin1String(name))
                return f.toMap();
        return {};
    }
    // The tiles hold finished texts and not numbers, so callers compare them with trCount().
    QStringList tileCounts()
    {
        QStringList counts;
        for (const QVariant& tile : results().laneTiles())
            counts.append(tile.toMap().value(QStringLiteral("count")).toString());
        return counts;
    }
    // Records a choice for the message's sender, dated one day before now. Just the sender key is
    // taken from the message. Call it ahead of show(), so that the scan finds the choice and
    // proposes it automatically.
    void remember(InboxResetAction action, const InboxResetMessage& message)
    {
        store.remember(action, InboxResetViewModel::senderKey(message), now.addDays(-1));
    }

    std::unique_ptr<InboxResetScreen> screen;
};

TEST_F(InboxResetResultsTest, WhatEachFilterAdmits)
{
    const InboxResetMessageLocator a{QStringLiteral("ACC"), QStringLiteral("Work"), QStringLiteral("INBOX"), 1,
                                     QStringLiteral("a@x")};
    using F = InboxResetListFilter;
    // Staged and kept are two independent facts about a message, and a message can have both.
    // Unreviewed means it has neither. An entry of keep among the staged actions does not count as
    // staging, so that row behaves exactly like the untouched one.
    struct Case {
        const char* name;
        std::optional<InboxResetAction> staged;
        bool kept;
        bool all, stagedF, keptF, unreviewed;
    } const cases[] = {
        {"untouched", std::nullopt, false, true, false, false, true},
        {"staged trash", InboxResetAction::trash, false, true, true, false, false},
        {"a staged keep is no staging", InboxResetAction::keep, false, true, false, false, true},
        {"kept", std::nullopt, true, true, false, true, false},
        {"staged and kept count for both", InboxResetAction::archive, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        InboxResetStagedActions actions;
        // An empty optional leaves the map without an entry, which is a different state from an
        // entry of keep.
        if (c.staged)
            actions.insert(a, *c.staged);
        InboxResetLocatorSet kept;
        if (c.kept)
            kept.insert(a);
        EXPECT_EQ(inboxResetFilterAdmits(F::all, a, actions, kept), c.all) << c.name;
        EXPECT_EQ(inboxResetFilterAdmits(F::staged, a, actions, kept), c.stagedF) << c.name;
        EXPECT_EQ(inboxResetFilterAdmits(F::kept, a, actions, kept), c.keptF) << c.name;
        EXPECT_EQ(inboxResetFilterAdmits(F::unreviewed, a, actions, kept), c.unreviewed) << c.name;
    }
}

TEST_F(InboxResetResultsTest, FilterCountsAndLanesFollowTheStagingWhileTilesCountTheSnapshot)
{
    show({actMail(1, QStringLiteral("ann")), reviewMail(2, QStringLiteral("bob")), clearMail(3, QStringLiteral("cat")),
          clearMail(4, QStringLiteral("dan"))});
    // Remembered as the reference for later: the texts for act, review and clear, here 1, 1 and 2
    // messages.
    const QStringList tiles = tileCounts();
    EXPECT_EQ(tiles, QStringList({trCount("inbox_reset.message_count", 1), trCount("inbox_reset.message_count", 1),
                                  trCount("inbox_reset.message_count", 2)}));
    EXPECT_EQ(filter("all").value(QStringLiteral("count")).toString(), QStringLiteral("4"));
    EXPECT_EQ(filter("all").value(QStringLiteral("value")).toString(), quorvane::tr("inbox_reset.filter.selected"));

    // The restart signal is what sends the view back to the top, so the test checks both when it
    // is sent and when it must stay silent.
    QSignalSpy restarted(&results(), &InboxResetResultsPresenter::listRestarted);
    results().setFilter(QStringLiteral("staged"));
    EXPECT_EQ(screen->filter(), InboxResetListFilter::staged);
    EXPECT_FALSE(restarted.isEmpty()) << "a new filter starts the list at its top";
    EXPECT_TRUE(results().filterEmpty()) << "nothing staged: the empty-filter state";
    EXPECT_EQ(filter("staged").value(QStringLiteral("count")).toString(), QStringLiteral("0"));
    // The selected text belongs to the active filter, so it has moved away from "all" once
    // "staged" is chosen.
    EXPECT_EQ(filter("all").value(QStringLiteral("value")).toString(), QString());
    EXPECT_EQ(tileCounts(), tiles) << "the tiles ignore the filter";

    // This is bob's message, the single one in the review lane.
    model->setAction(InboxResetAction::trash, at(1));
    EXPECT_FALSE(results().filterEmpty());
    ASSERT_EQ(results().list().lanes(), QList<InboxResetLane>({InboxResetLane::review}))
        << "only the review lane shows, act and clear have no header";
    // Keeping ann's message leaves cat and dan unreviewed, which explains the counts 2 and 1
    // below.
    model->setAction(InboxResetAction::keep, at(0));
    results().setFilter(QStringLiteral("unreviewed"));
    EXPECT_EQ(filter("unreviewed").value(QStringLiteral("count")).toString(), QStringLiteral("2"));
    EXPECT_EQ(filter("kept").value(QStringLiteral("count")).toString(), QStringLiteral("1"));
    // lanes() has an entry per card and not per lane, so two senders in the clear lane give the
    // same value twice.
    EXPECT_EQ(results().list().lanes(), QList<InboxResetLane>({InboxResetLane::clear, InboxResetLane::clear}));

    // Staging under a filter takes the card out in place, without starting the list again.
    restarted.clear();
    // With cat's message staged, dan's card is the last one left under this filter.
    model->setAction(InboxResetAction::junk, at(2));
    EXPECT_EQ(groupIds().size(), 1);
    EXPECT_TRUE(restarted.isEmpty());
}

TEST_F(InboxResetResultsTest, OneSenderInTwoLanesMakesTwoCardsOverAllItsMessages)
{
    show({clearMail(1, QStringLiteral("ann")), actMail(2, QStringLiteral("ann")), reviewMail(3, QStringLiteral("bob"))});
    const QStringList ids = groupIds();
    ASSERT_EQ(ids.size(), 3);
    // An id joins lane, account, address and name, which keeps the two cards of one sender apart.
    // Cards are ordered by lane, so ann's act card comes first although her clear message leads
    // the snapshot.
    EXPECT_EQ(ids[0], QStringLiteral("act|ACC|ann@shop.example|ann"));
    EXPECT_EQ(ids[2], QStringLiteral("clear|ACC|ann@shop.example|ann"));
    // Indexes 0 and 2 are ann's two cards, with bob's between them. Both hold one message of their
    // own lane and share the full set of two.
    for (const int i : {0, 2}) {
        const InboxResetSenderGroup& g = results().list().groups()[i];
        EXPECT_EQ(g.messages.size(), 1);
        EXPECT_EQ(g.allMessages.size(), 2);
    }
    const InboxResetSenderCardState act = inboxResetSenderCard(results().list().groups()[0], *model);
    // The count line mentions the rest of the sender because 1 of 2 messages is shown here. A card
    // that shows everything, like bob's below, uses the shorter text.
    EXPECT_EQ(act.countLine, trCount("inbox_reset.sender.section_shown", 2, 1, 2));
    EXPECT_EQ(act.trashShownLabel, trFormat("inbox_reset.sender.trash_section", 1));
    ASSERT_TRUE(act.showsTrashAll);
    EXPECT_EQ(act.trashAllLabel, trFormat("inbox_reset.sender.trash_all_sender", 2));
    // Pressed on the act card, yet at(0) lies in the clear lane: this control works on allMessages
    // and not on the card's own messages.
    results().senderControl(ids[0], QStringLiteral("trashAll"));
    EXPECT_EQ(model->action(at(0)), InboxResetAction::trash) << "the message in the other lane is staged too";
    EXPECT_EQ(model->action(at(1)), InboxResetAction::trash);
    // Bob has one card with all his messages, so the plain wording applies.
    EXPECT_EQ(card(QStringLiteral("bob")).countLine, trCount("inbox_reset.sender.shown", 1));
}

TEST_F(InboxResetResultsTest, TheCardNamesTheSenderByItsOneNameElseItsAddress)
{
    // Names that differ in case alone count as one name, and the first spelling is shown. Names
    // that differ in spacing still fall under one sender but count as two, so the address is shown
    // instead, without its surrounding spaces.
    struct Case {
        const char* name;
        QStringList senders;
        QString address;
        QString expected;
    } const cases[] = {
        {"names differing in case", {QStringLiteral("Ann Lee"), QStringLiteral("ann lee")}, QStringLiteral("ann@x.example"),
         QStringLiteral("Ann Lee")},
        // One sender key (spacing folds) under two shown names.
        {"two names", {QStringLiteral("Ann Lee"), QStringLiteral("Ann  Lee")}, QStringLiteral("  ann@x.example "),
         QStringLiteral("ann@x.example")},
    };
    for (const Case& c : cases) {
        QList<InboxResetMessage> all;
        for (const QString& sender : c.senders) {
            InboxResetMessage m = clearMail(all.size() + 1, QStringLiteral("x"));
            m.sender = sender;
            m.senderAddress = c.address;
            // The second message is a day older than the first, so the spelling expected in the
            // first case is also that of the newest message.
            m.dateSent = now.addDays(-40 - all.size());
            all.append(m);
        }
        const InboxResetSenders senders(all, &InboxResetViewModel::senderKey);
        const auto groups = senders.groups(InboxResetLane::clear, {0, 1});
        // One group is a precondition of the name check: with two groups, no card would have to
        // choose between the names.
        ASSERT_EQ(groups.size(), 1) << c.name;
        EXPECT_EQ(groups[0].displayName, c.expected) << c.name;
    }
}

TEST_F(InboxResetResultsTest, ScopeNoticesAndTheAutomaticBanner)
{
    // Stored before the scan, so ann's message arrives with an archive proposal, and that is the 1
    // in the banner's title.
    remember(InboxResetAction::archive, clearMail(1, QStringLiteral("ann")));
    show({clearMail(1, QStringLiteral("ann")), reviewMail(2, QStringLiteral("bob"))}, true, 3);
    EXPECT_EQ(results().truncationNotice(), trCount("inbox_reset.scope.truncated", 150));
    EXPECT_EQ(results().omissionNotice(), trCount("inbox_reset.scope.omitted", 3));
    ASSERT_TRUE(results().showsAutomaticBanner());
    EXPECT_EQ(results().automaticTitle(), trCount("inbox_reset.automatic.title", 1));
    results().clearAutomaticSelections();
    EXPECT_FALSE(results().showsAutomaticBanner());

    // Back to the start before a second scan, this time complete and with nothing omitted, so that
    // both notices must be empty.
    model->reset();
    show({reviewMail(2, QStringLiteral("bob"))});
    EXPECT_EQ(results().truncationNotice(), QString());
    EXPECT_EQ(results().omissionNotice(), QString()) << "nothing omitted: no notice";
}

TEST_F(InboxResetResultsTest, SenderCardStates)
{
    // ann: two unread and one read, all cleared as a busy sender; bob: two read; cat: proposed
    // automatically.
    remember(InboxResetAction::junk, clearMail(20, QStringLiteral("cat")));
    // The positions used with at() below are 0 to 2 for ann, 3 and 4 for bob, 5 and 6 for cat.
    show({mail(1, QStringLiteral("ann"), false, 3), mail(2, QStringLiteral("ann"), false, 3), mail(3, QStringLiteral("ann"), true, 3),
          clearMail(10, QStringLiteral("bob")), clearMail(11, QStringLiteral("bob")), clearMail(20, QStringLiteral("cat")),
          clearMail(21, QStringLiteral("cat"))});
    const QString dot = QStringLiteral(" \u00B7 ");

    InboxResetSenderCardState bob = card(QStringLiteral("bob"));
    EXPECT_FALSE(bob.handled) << "no staging, no keep: no badge, no undo";
    EXPECT_EQ(bob.tint, QStringLiteral("secondary"));
    EXPECT_FALSE(bob.markReadEnabled) << "every shown message is read";
    EXPECT_FALSE(bob.showsForget);

    // Two different actions through the rows: purple and the breakdown.
    model->setAction(InboxResetAction::archive, at(3));
    model->setAction(InboxResetAction::junk, at(4));
    bob = card(QStringLiteral("bob"));
    EXPECT_EQ(bob.tint, QStringLiteral("brandPurple"));
    EXPECT_EQ(bob.badgeText, trFormat("inbox_reset.action.count", quorvane::tr("inbox_reset.action.archive"), 1) + dot +
                                 trFormat("inbox_reset.action.count", quorvane::tr("inbox_reset.action.junk"), 1));
    // Keep all over staged messages: all kept, green.
    results().senderControl(group(QStringLiteral("bob")).id, QStringLiteral("keepAll"));
    bob = card(QStringLiteral("bob"));
    EXPECT_EQ(bob.tint, QStringLiteral("green"));
    EXPECT_EQ(bob.badgeText, quorvane::tr("inbox_reset.reviewed.badge") + dot + trFormat("inbox_reset.reviewed.keep_count", 2));
    EXPECT_EQ(bob.badgeSymbol, QStringLiteral("checkmark.circle.fill"));
    // Undo has to remove the two keeps as well as any staging, since either one would make the
    // card handled again.
    results().senderControl(group(QStringLiteral("bob")).id, QStringLiteral("undo"));
    EXPECT_FALSE(card(QStringLiteral("bob")).handled);

    // Mark read on a partly read sender: unread staged, read kept.
    ASSERT_TRUE(card(QStringLiteral("ann")).markReadEnabled);
    results().senderControl(group(QStringLiteral("ann")).id, QStringLiteral("markRead"));
    const InboxResetSenderCardState ann = card(QStringLiteral("ann"));
    EXPECT_EQ(ann.tint, QStringLiteral("accent"));
    // The badge accounts for her three messages: two staged as mark read and one kept because it
    // was read already.
    EXPECT_EQ(ann.badgeText, trFormat("inbox_reset.action.staged", quorvane::tr("inbox_reset.action.mark_read")) + dot +
                                 trCount("inbox_reset.message_count", 2) + dot +
                                 trFormat("inbox_reset.reviewed.keep_count", 1));

    // All automatic with one action.
    InboxResetSenderCardState cat = card(QStringLiteral("cat"));
    // Orange is also the tint of a junk action staged by hand, so it is the symbol and the text
    // that mark this card as automatic.
    EXPECT_EQ(cat.tint, QStringLiteral("orange"));
    EXPECT_EQ(cat.badgeSymbol, inboxResetAutomaticSymbol);
    EXPECT_EQ(cat.badgeText, quorvane::tr("inbox_reset.automatic.badge") + dot + trCount("inbox_reset.message_count", 2) +
                                 dot + quorvane::tr("inbox_reset.action.junk"));
    EXPECT_TRUE(cat.badgeAccessibilityLabel.startsWith(
        trFormat("inbox_reset.action.suggested", quorvane::tr("inbox_reset.action.junk"))));
    // Forget is offered while the store holds a choice, and keeps what was staged by hand.
    EXPECT_TRUE(cat.showsForget);
    // Staged by hand over the automatic junk, so forgetting the sender must leave it alone. The
    // other message, at(6), still has its automatic proposal and loses it.
    model->setAction(InboxResetAction::trash, at(5));
    results().senderControl(group(QStringLiteral("cat")).id, QStringLiteral("forget"));
    EXPECT_FALSE(card(QStringLiteral("cat")).showsForget);
    EXPECT_EQ(model->action(at(5)), InboxResetAction::trash);
    // With the proposal gone, the model reports keep for this message.
    EXPECT_EQ(model->action(at(6)), InboxResetAction::keep);
    // The trash staged by hand is the one action remaining, so the card takes its red tint.
    EXPECT_EQ(card(QStringLiteral("cat")).tint, QStringLiteral("red"));
}

TEST_F(InboxResetResultsTest, TheAddressLineShowsWhatIsKnown)
{
    // Either an address or an account name is enough for the line to appear. The group is put
    // together by hand, so no scan is needed here.
    struct Case {
        QString address;
        QString account;
        bool shown;
    } const cases[] = {
        {QStringLiteral("ann@x.example"), QString(), true},
        {QString(), QStringLiteral("Work"), true},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        InboxResetSenderGroup g;
        g.address = c.address;
        g.accountName = c.account;
        g.messages = g.allMessages = {clearMail(1, QStringLiteral("ann"))};
        EXPECT_EQ(inboxResetSenderCard(g, *model).showsAddressLine, c.shown) << c.address.toStdString();
    }
}

TEST_F(InboxResetResultsTest, MessageRowStates)
{
    remember(InboxResetAction::archive, clearMail(20, QStringLiteral("cat")));
    // Read and old like a clear message, so the flag is what gives this row its reason. The
    // account name is emptied to see the summary line end early.
    InboxResetMessage flagged = mail(3, QStringLiteral("dan"), true, 40);
    flagged.isFlagged = true;
    flagged.accountName.clear();
    show({actMail(1, QStringLiteral("ann")), clearMail(2, QStringLiteral("bob")), flagged,
          clearMail(20, QStringLiteral("cat"))});

    // Rows in this test: 0 is unread, 1 is read and untouched, 2 is flagged, 3 has an automatic
    // proposal.
    InboxResetMessageRowState read = row(1);
    EXPECT_EQ(read.menu.size(), 5) << "a read message offers no mark read";
    EXPECT_EQ(row(0).menu.size(), 6);
    EXPECT_FALSE(read.handled);
    EXPECT_EQ(read.backgroundOpacity, 0.0);
    EXPECT_EQ(read.menuTitle, quorvane::tr("inbox_reset.action.choose"));
    EXPECT_EQ(read.actionAccessibilityValue, quorvane::tr("inbox_reset.filter.unreviewed"));

    // The tints of the actions.
    const std::pair<InboxResetAction, const char*> tints[] = {{InboxResetAction::junk, "orange"},
                                                              {InboxResetAction::trash, "red"},
                                                              {InboxResetAction::archive, "accent"},
                                                              {InboxResetAction::archiveAndMarkRead, "accent"}};
    // The same row is staged again and again, so each action also has to replace the one before
    // it.
    for (const auto& [action, tint] : tints) {
        results().stageMessage(1, inboxResetActionText(action));
        EXPECT_EQ(row(1).tint, QLatin1String(tint));
        EXPECT_EQ(row(1).badgeLabel, quorvane::tr("inbox_reset.staged.badge"));
    }
    // Keep on a staged row: green with the checkmark, on the keep item too.
    results().stageMessage(1, QStringLiteral("keep"));
    read = row(1);
    EXPECT_EQ(model->action(at(1)), InboxResetAction::keep);
    EXPECT_EQ(read.tint, QStringLiteral("green"));
    EXPECT_EQ(read.badgeLabel, quorvane::tr("inbox_reset.reviewed.badge"));
    EXPECT_EQ(read.badgeSymbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(read.menu.first().symbol, QStringLiteral("checkmark"));
    EXPECT_EQ(read.menuTitle, quorvane::tr("inbox_reset.reviewed.keep_action"));

    // Choosing on an automatic row: the stars go, the background drops.
    InboxResetMessageRowState automatic = row(3);
    EXPECT_EQ(automatic.badgeSymbol, inboxResetAutomaticSymbol);
    EXPECT_EQ(automatic.badgeLabel, quorvane::tr("inbox_reset.automatic.badge"));
    EXPECT_EQ(automatic.backgroundOpacity, 0.105);
    EXPECT_EQ(automatic.actionAccessibilityValue,
              trFormat("inbox_reset.action.suggested", quorvane::tr("inbox_reset.action.archive")));
    // Choosing by hand makes the row an ordinary staged one, even though the sender's remembered
    // choice is still in the store.
    results().stageMessage(3, QStringLiteral("trash"));
    automatic = row(3);
    EXPECT_EQ(automatic.badgeSymbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(automatic.badgeLabel, quorvane::tr("inbox_reset.staged.badge"));
    EXPECT_EQ(automatic.backgroundOpacity, 0.075);

    // Summary lines.
    const InboxResetMessageRowState flaggedRow = row(2);
    EXPECT_TRUE(flaggedRow.flagged);
    EXPECT_TRUE(flaggedRow.accountName.isEmpty()) << "the line ends after the reason";
    EXPECT_EQ(flaggedRow.reason, quorvane::tr("inbox_reset.reason.flagged"));
    EXPECT_FALSE(row(1).flagged);
}

TEST_F(InboxResetResultsTest, OneRevealAtATimeAndDatesFollowTheClock)
{
    show({clearMail(1, QStringLiteral("ann")), clearMail(2, QStringLiteral("bob"))});
    // Read before the clock moves, as the text to compare with at the end.
    const QString before = row(0).dateText;
    results().openMessage(0);
    // The open request arrives at the fake through the event loop. It is left unanswered for now,
    // which holds the model in the opening state.
    ASSERT_TRUE(settle([&] { return !fake.opens.isEmpty(); }));
    EXPECT_TRUE(row(0).opening);
    EXPECT_FALSE(row(0).openEnabled);
    EXPECT_FALSE(row(1).opening);
    EXPECT_FALSE(row(1).openEnabled) << "every open button waits for the reveal";
    // Answering the request ends the opening state and gives the other row its button back.
    fake.opens.back()->succeed(true);
    ASSERT_TRUE(settle([&] { return row(1).openEnabled; }));

    QSignalSpy rows(results().groupList(), &QAbstractItemModel::dataChanged);
    // 720 hours are 30 days, enough for the shown date text to change.
    clock.advance(std::chrono::hours(24 * 30));
    results().refreshDates();
    EXPECT_FALSE(rows.isEmpty());
    // The model's own time is passed here because row() uses the fixed now, which the advanced
    // clock does not alter.
    EXPECT_NE(inboxResetMessageRow(at(0), *model, model->currentTime()).dateText, before);
}

// Each entry of a list as "card id/row" (row -1 for the header), in list order.
QStringList entriesOf(const QAbstractItemModel& list)
{
    // Reads through index() and data() as a view does, so the result depends on the rows inserted
    // so far. The separator is cut off again with lastIndexOf() in a later test.
    QStringList entries;
    for (int i = 0; i < list.rowCount(); ++i) {
        const QModelIndex index = list.index(i, 0);
        entries.append(index.data(InboxResetSenderGroupList::IdRole).toString() + u'/' +
                       QString::number(index.data(InboxResetSenderGroupList::RowIndexRole).toInt()));
    }
    return entries;
}

TEST_F(InboxResetResultsTest, AListComingInBatchesEndsAsTheWholeListInOrderAndANewerOneReplacesIt)
{
    show({actMail(1, QStringLiteral("ann")), actMail(2, QStringLiteral("ann")), reviewMail(3, QStringLiteral("bob")),
          clearMail(4, QStringLiteral("cat")), clearMail(5, QStringLiteral("cat")), clearMail(6, QStringLiteral("dan")),
          clearMail(7, QStringLiteral("ann"))});
    // The presenter's finished list is the reference that the separately fed list below must
    // reach.
    const QStringList whole = entriesOf(*results().groupList());
    ASSERT_GT(whole.size(), 7) << "a header per card and a row per message";

    const InboxResetSenders senders(model->snapshot()->messages, &InboxResetViewModel::senderKey);
    // Lanes run parallel to the snapshot's messages: entry i is the lane of message i.
    QList<InboxResetLane> lanes;
    for (const InboxResetMessage& message : model->snapshot()->messages)
        lanes.append(model->classification(message).lane);
    const QHash<InboxResetMessageLocator, qsizetype> positions;
    // A second list with the same groups as the presenter's, so the test alone decides when a
    // batch is taken.
    InboxResetSenderGroupList list(*model, positions);
    // Batches of 2 until at least 5 entries are in. That makes 2, 4 and 6, and since 6 reaches the
    // mark, the fourth batch takes everything else.
    list.setIntake(2, 5);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // Passing true starts the list over: entries are queued and enter the model through
    // takeNextBatch().
    list.update(inboxResetResultsGroups(senders, lanes, InboxResetListFilter::all, *model), true);
    EXPECT_EQ(list.rowCount(), 0) << "nothing until the view has room for it";
    EXPECT_EQ(list.waitingEntries(), whole.size());

    // Two at a time up to the first screen, then the rest at once; each batch lands at the end.
    QList<int> batches;
    // The loop ends when takeNextBatch() returns false, which means nothing is waiting any more.
    while (list.takeNextBatch()) {
    }
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive, hence the
    // + 1.
    for (const QList<QVariant>& step : inserted)
        batches.append(step.at(2).toInt() - step.at(1).toInt() + 1);
    EXPECT_EQ(batches, QList<int>({2, 2, 2, int(whole.size()) - 6}));
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(entriesOf(list), whole);
    EXPECT_FALSE(list.takeNextBatch());

    // A newer list while the older one is still coming in: none of the older entries stays.
    list.update(inboxResetResultsGroups(senders, lanes, InboxResetListFilter::all, *model), true);
    ASSERT_TRUE(list.takeNextBatch());
    // Dan's message is the one kept, so the next list is a single card with a header and one row.
    model->setAction(InboxResetAction::keep, at(5));
    const auto keptOnly = inboxResetResultsGroups(senders, lanes, InboxResetListFilter::kept, *model);
    list.update(keptOnly, true);
    // The batch taken from the older list must be gone as well, not just its waiting entries.
    EXPECT_EQ(list.rowCount(), 0);
    while (list.takeNextBatch()) {
    }
    const QStringList kept = entriesOf(list);
    ASSERT_EQ(kept.size(), 2);
    // The first entry has to be a header, marked by row -1; a leftover from the older list would
    // show up here or in the size.
    EXPECT_EQ(kept.first(), keptOnly.first().groups.first().id + QStringLiteral("/-1"));

    // A change that keeps the list in place first takes whatever still waits.
    list.update(inboxResetResultsGroups(senders, lanes, InboxResetListFilter::all, *model), true);
    ASSERT_TRUE(list.takeNextBatch());
    // Passing false asks for an update in place. That needs the complete list to compare with, so
    // the entries still waiting come in first. Dan's keep changes no entry, since these are card
    // ids and row numbers and the "all" filter admits kept messages.
    list.update(inboxResetResultsGroups(senders, lanes, InboxResetListFilter::all, *model), false);
    EXPECT_EQ(list.waitingEntries(), 0);
    EXPECT_EQ(entriesOf(list), whole);
}

TEST_F(InboxResetResultsTest, StagingUnderAllRefreshesOnlyTheCardsOfItsSenderOnceItsChangesAreIn)
{
    show({clearMail(1, QStringLiteral("ann")), clearMail(2, QStringLiteral("ann")), actMail(3, QStringLiteral("ann")),
          clearMail(4, QStringLiteral("bob")), clearMail(5, QStringLiteral("cat"))});
    // Taken once, before any change. Staging under "all" neither adds nor removes rows, so these
    // positions still fit the row numbers in the signals below.
    const QStringList entries = entriesOf(*results().groupList());
    QSignalSpy rows(results().groupList(), &QAbstractItemModel::dataChanged);
    QSignalSpy changed(&results(), &InboxResetResultsPresenter::changed);
    const InboxResetSenderGroup ann = group(QStringLiteral("ann")); // her card in the act lane
    // Two separate model changes in one turn, both for ann. They must end in one changed signal.
    model->setAction(InboxResetAction::archive, ann.messages);
    model->setAction(InboxResetAction::keep, at(0));
    EXPECT_TRUE(rows.isEmpty()) << "read once every change of the turn is in";
    // Both conditions are needed: the signal announces the change, while the card refreshes go out
    // in portions and may still be pending.
    ASSERT_TRUE(settle([&] { return !changed.isEmpty() && results().list().pendingRefreshes() == 0; }));
    EXPECT_EQ(changed.size(), 1);

    // Every card of ann's (they share her messages) reads again, whole; bob's and cat's do not.
    QSet<QString> refreshed;
    // Turns the reported row ranges into card ids by cutting each entry at its last slash. The set
    // drops repeats, so the number of refreshed entries is checked separately.
    for (const QList<QVariant>& range : rows)
        for (int i = range.at(0).toModelIndex().row(); i <= range.at(1).toModelIndex().row(); ++i)
            refreshed.insert(entries.at(i).left(entries.at(i).lastIndexOf(u'/')));
    QSet<QString> expected;
    // Matched by address, since all of ann's cards show figures over her whole mail, whichever
    // lane holds the staged message.
    for (const InboxResetSenderGroup& card : results().list().groups())
        if (card.address.startsWith(QStringLiteral("ann@")))
            expected.insert(card.id);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(refreshed, expected);
    // The sum of the range lengths must equal the number of entries in ann's cards. Together with
    // the equal sets this shows that no entry was left out and none was reported twice.
    qsizetype refreshedEntries = 0;
    for (const QList<QVariant>& range : rows)
        refreshedEntries += range.at(1).toModelIndex().row() - range.at(0).toModelIndex().row() + 1;
    EXPECT_EQ(refreshedEntries, std::count_if(entries.cbegin(), entries.cend(), [&](const QString& entry) {
                  return expected.contains(entry.left(entry.lastIndexOf(u'/')));
              })) << "each once";
    // A large sender must not be refreshed in one go, so the length of each reported range is held
    // to refreshChunk.
    for (const QList<QVariant>& range : rows)
        EXPECT_LE(range.at(1).toModelIndex().row() - range.at(0).toModelIndex().row() + 1,
                  InboxResetSenderGroupList::refreshChunk) << "a few per turn";
    EXPECT_EQ(card(QStringLiteral("ann")).handled, true);
}

} // namespace
} // namespace quorvane::test
