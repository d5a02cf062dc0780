// The help window: its topics and paragraphs, the permission rows over a scripted watcher,
// the kept renderings, links, and the window itself (pictures in artifacts/help-*.png).
#include "onboarding/HelpContent.h"
#include "onboarding/HelpViewModel.h"
#include "onboarding/HelpWindow.h"

#include "Artifacts.h"
#include "QuickItems.h"
#include "foundation/Localization.h"
#include "shell/PermissionWatcher.h"
#include "shell/Permissions.h"
#include "ui/InlineMarkdown.h"
#include "WarningRecorder.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// A timer that only records that someone asked for polling.
class RecordingTimer final : public RepeatingTimer {
public:
    // The counter belongs to the caller and is bound by reference, so it has to outlive the timer
    // and whatever owns the timer.
    explicit RecordingTimer(int& schedules)
        : m_schedules(schedules)
    {
    }
    // The callback is dropped without being kept, so polling can never fire in a test. The
    // watcher's answers change through an explicit refresh, as publish() does it.
    void schedule(std::chrono::milliseconds, std::function<void()>) override { ++m_schedules; }

private:
    int& m_schedules;
};

// Pumps the event loop for at most 200 rounds of up to 5 ms, stopping as soon as the condition
// holds. It neither sleeps nor fails when the rounds run out, so the caller's own expectations
// have to show that the condition was never met.
void settle(const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Holds the answers that the watcher and the model ask for, and counters for what they did. The
// callbacks capture the fixture itself, so a test can change an answer after the model exists and
// the next call sees it.
class HelpTest : public ::testing::Test {
protected:
    // First, so that it outlives everything the test makes.
    test::WarningRecorder recorder;

    // The watcher is built in the body, after the members have their initial values, because its
    // probes read those members as soon as they run.
    HelpTest()
    {
        installTranslations();
        watcher = std::make_unique<PermissionWatcher>(
            [this]() -> QCoro::Task<bool> {
                // Only this probe counts. The accessibility probe leaves the counter alone, so one
                // full check adds one and not two.
                ++checks;
                co_return automation;
            },
            [this]() -> QCoro::Task<bool> { co_return trusted; }, std::make_unique<RecordingTimer>(schedules));
        // Waits until no check is running before the test body starts, so that a late answer
        // cannot move the counter or the rows halfway through a test.
        settle([this] { return !watcher->isChecking(); });
        // The baseline for tests that must show the help window caused no check of its own: checks
        // still equal to this value means that nothing asked again.
        checksBefore = checks;
    }

    // Builds the model's outside world from lambdas over the fixture. Nothing here reaches the
    // system: settings panes and links end up in lists that the tests compare.
    HelpViewModel::Environment environment()
    {
        HelpViewModel::Environment env;
        env.render = [this](const QString& paragraph, const QString& language) -> std::optional<QString> {
            // Counted before the refusal is considered, so a refused paragraph counts as a
            // rendering too. The caching test relies on this being the number of calls and not of
            // successes.
            ++renders;
            renderedIn = language;
            // Matches on the whole paragraph text, so a test has to put in the paragraph exactly
            // as HelpContent::paragraphs() returns it.
            if (refuse.contains(paragraph))
                return std::nullopt;
            return InlineMarkdown::toRichText(paragraph, language);
        };
        // Read from the member on each call, which is what lets a test switch the language under a
        // living model.
        env.language = [this] { return language; };
        env.openSettingsPane = [this](const QString& modern, const QString& legacy) {
            // Both anchors are joined into one entry, "modern|legacy", so that a single list
            // comparison checks the pair, the order and the number of calls.
            opened.append(modern + QLatin1Char('|') + legacy);
        };
        env.openUrl = [this](const QUrl& url) { links.append(url); };
        return env;
    }

    // The fixture keeps ownership of the watcher that the model is built on, so the model has to
    // be gone before the fixture is. Locals of a test body meet that by themselves.
    std::unique_ptr<HelpViewModel> makeModel() { return std::make_unique<HelpViewModel>(*watcher, environment()); }

    // Publishes new answers the way another part of the application would.
    void publish(bool mail, bool accessibility)
    {
        // The answers are set before the refresh because the probes read them while it runs. In
        // the other order the check could publish the old values.
        automation = mail;
        trusted = accessibility;
        watcher->refresh();
        settle([this] { return !watcher->isChecking(); });
        // The refresh above raised the counter itself. Taking a new baseline keeps "checks equals
        // checksBefore" meaning that nobody else has asked since.
        checksBefore = checks;
    }

    // The two starting values differ on purpose for the rows: the first row begins as granted and
    // the second as missing, so mixing them up would show.
    bool automation = true;
    bool trusted = false;
    int checks = 0;
    int checksBefore = 0;
    int schedules = 0;
    int renders = 0;
    QString renderedIn;
    QString language = QStringLiteral("en_GB");
    QStringList refuse;
    QStringList opened;
    QList<QUrl> links;
    // Declared last and so destroyed first, while the counters and answers that its probes and
    // timer refer to still exist.
    std::unique_ptr<PermissionWatcher> watcher;
};

// The separator is exactly two line feeds, and pieces left empty after trimming are dropped. With
// three line feeds the third stays at the head of the next paragraph; with four, the second pair
// closes an empty piece, which disappears. Trimming leaves line feeds alone, so "One.\n " becomes
// "One.\n".
TEST(HelpContent, ParagraphsSplitAtBlankLinesAndTrimOnlySpacesAndTabs)
{
    const struct {
        const char* name;
        QString body;
        QStringList expected;
    } cases[] = {
        {"blank line", QStringLiteral("One.\n\nTwo."), {QStringLiteral("One."), QStringLiteral("Two.")}},
        {"three line feeds", QStringLiteral("One.\n\n\nTwo."), {QStringLiteral("One."), QStringLiteral("\nTwo.")}},
        {"four line feeds", QStringLiteral("One.\n\n\n\nTwo."), {QStringLiteral("One."), QStringLiteral("Two.")}},
        {"spaces and tabs", QStringLiteral(" \tOne.\nstill one \t\n\n\t Two. "),
         {QStringLiteral("One.\nstill one"), QStringLiteral("Two.")}},
        {"line feed kept at the end", QStringLiteral("One.\n \n\nTwo."), {QStringLiteral("One.\n"), QStringLiteral("Two.")}},
        {"only blanks", QStringLiteral(" \t\n\n \n\n"), {}},
        {"empty", QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpContent::paragraphs(c.body), c.expected) << c.name;
}

TEST(HelpContent, FifteenTopicsInSidebarOrderAndTheFaqInTwelveParagraphs)
{
    // A plain TEST has no fixture to install the translations, and without them the title check
    // below could not tell a missing text from a present one.
    installTranslations();
    const QList<HelpTopic> topics = HelpContent::topics();
    QStringList ids;
    for (const HelpTopic& topic : topics) {
        ids.append(topic.id);
        // A title that still begins with the key prefix is taken as a lookup that found no text.
        EXPECT_FALSE(topic.title.startsWith(QLatin1String("help."))) << topic.id.toStdString() << " has no title";
    }
    // Compares the order as well as the names, so inserting or moving a topic means changing this
    // list too.
    EXPECT_EQ(ids, (QStringList{"getting-started", "workspace", "waiting-on", "apple-intelligence", "providers",
                                "permissions", "mail-extension", "inbox-cleanup", "scratchpad", "style", "voice-studio",
                                "memory-actions", "privacy", "shortcuts", "faq"}));
    // This topic is drawn from the permission rows, with an intro and an outro, so its body has to
    // stay empty or the window would show paragraphs beside the section.
    EXPECT_TRUE(HelpContent::topic(QStringLiteral("permissions")).body.isEmpty());
    // Topics with several texts show each as at least one paragraph of its own.
    EXPECT_GE(HelpContent::paragraphs(HelpContent::topic(QStringLiteral("inbox-cleanup")).body).size(), 4);
    EXPECT_GE(HelpContent::paragraphs(HelpContent::topic(QStringLiteral("workspace")).body).size(), 2);
    // An unknown id yields the first topic and not an empty one, which is what the model's own
    // fallback shows as well.
    EXPECT_EQ(HelpContent::topic(QStringLiteral("no-such-topic")).id, QStringLiteral("getting-started"));

    const QStringList faq = HelpContent::paragraphs(HelpContent::topic(QStringLiteral("faq")).body);
    // Has to stop the test on a mismatch, because the loop below reads indexes up to 11.
    ASSERT_EQ(faq.size(), 12);
    // Questions sit at even indexes and their answers right after them: for i = 4, paragraph 4
    // must be wrapped in asterisks and paragraph 5 must not begin with them.
    for (int i = 0; i < 12; i += 2) {
        EXPECT_TRUE(faq.at(i).startsWith(QLatin1String("**")) && faq.at(i).endsWith(QLatin1String("**"))) << i;
        EXPECT_FALSE(faq.at(i + 1).startsWith(QLatin1String("**"))) << i;
    }
    EXPECT_EQ(faq.first(), QStringLiteral("**") + quorvane::tr("help.faq.hotkey.question") + QStringLiteral("**"));
}

TEST_F(HelpTest, StartsOnGettingStartedAndFallsBackToTheFirstTopic)
{
    auto model = makeModel();
    EXPECT_EQ(model->selectedID(), QStringLiteral("getting-started"));
    EXPECT_EQ(model->title(), quorvane::tr("help.topic_getting_started"));
    EXPECT_FALSE(model->paragraphs().isEmpty());

    // A selection that names no topic must still give a title and a valid sidebar index, both
    // those of the first topic.
    model->setSelectedID(QStringLiteral("gone"));
    EXPECT_EQ(model->title(), quorvane::tr("help.topic_getting_started"));
    EXPECT_EQ(model->selectedIndex(), 0);
    EXPECT_FALSE(model->showsPermissions());
}

TEST_F(HelpTest, PermissionsTopicShowsTheSectionAndNoParagraphs)
{
    auto model = makeModel();
    model->setSelectedID(QStringLiteral("permissions"));
    EXPECT_TRUE(model->showsPermissions());
    EXPECT_TRUE(model->paragraphs().isEmpty());
    EXPECT_EQ(model->permissionsIntro(), quorvane::tr("help.body_permissions_intro"));
    EXPECT_EQ(model->permissionsOutro(), quorvane::tr("help.body_permissions_outro"));
    EXPECT_EQ(model->permissionRows().size(), 3);
}

TEST_F(HelpTest, RowsFollowTheWatcherAndTheMicrophoneStaysUnknownAndDisabled)
{
    using State = HelpViewModel::PermissionState;
    // The state table: unknown wins over granted.
    EXPECT_EQ(HelpViewModel::stateFor(true, true), State::unknown);
    // The first argument says granted and the second says unknown. Both calls with unknown set
    // give the same state, whatever the first argument is.
    EXPECT_EQ(HelpViewModel::stateFor(false, true), State::unknown);
    EXPECT_EQ(HelpViewModel::stateFor(true, false), State::granted);
    EXPECT_EQ(HelpViewModel::stateFor(false, false), State::missing);
    const struct {
        State state;
        const char* symbol;
        const char* status;
        const char* color;
    } looks[] = {
        {State::unknown, "questionmark.circle", "help.perm_status_check", "secondary"},
        {State::granted, "checkmark.circle.fill", "help.perm_status_granted", "green"},
        {State::missing, "xmark.circle.fill", "help.perm_status_missing", "orange"},
    };
    // Symbol, status text and colour all derive from the state alone, so checking the three states
    // here covers what a row can look like.
    for (const auto& look : looks) {
        EXPECT_EQ(HelpViewModel::symbolFor(look.state), QLatin1String(look.symbol));
        EXPECT_EQ(HelpViewModel::statusKeyFor(look.state), QLatin1String(look.status));
        EXPECT_EQ(HelpViewModel::colorRoleFor(look.state), QLatin1String(look.color));
    }

    auto model = makeModel();
    model->setSelectedID(QStringLiteral("permissions"));
    auto rows = model->permissionRows();
    // Follows from the fixture's starting answers: mail automation true, accessibility false. The
    // microphone row has no probe behind it and therefore reports unknown.
    EXPECT_EQ(rows.at(0).state, State::granted);
    EXPECT_EQ(rows.at(1).state, State::missing);
    EXPECT_EQ(rows.at(2).state, State::unknown);
    EXPECT_FALSE(rows.at(2).canOpenSettings);
    EXPECT_EQ(rows.at(2).unavailableHint, quorvane::tr("help.perm_microphone_unavailable"));

    int announced = 0;
    QObject::connect(model.get(), &HelpViewModel::permissionsChanged, [&announced] { ++announced; });
    publish(true, true);
    // At least one, since the number of signals per refresh is not part of the rule; what matters
    // is that a change gets announced.
    EXPECT_GE(announced, 1);
    // The rows were copied before the refresh, so they have to be fetched again to see the new
    // answers.
    rows = model->permissionRows();
    EXPECT_EQ(rows.at(1).state, State::granted);
    EXPECT_EQ(rows.at(2).state, State::unknown);
    publish(true, true);
    EXPECT_EQ(model->permissionRows().at(2).state, State::unknown);
}

TEST_F(HelpTest, ButtonsOpenTheRowsSettingsAndTheMicrophoneButtonDoesNothing)
{
    auto model = makeModel();
    EXPECT_TRUE(model->openPermissionSettings(QStringLiteral("automation")));
    EXPECT_TRUE(model->openPermissionSettings(QStringLiteral("accessibility")));
    EXPECT_FALSE(model->openPermissionSettings(QStringLiteral("microphone")));
    // Exactly two entries, which also proves that the microphone call opened nothing besides
    // returning false. Both anchors of a pair are the same here.
    EXPECT_EQ(opened, (QStringList{Permissions::automationAnchor + QLatin1Char('|') + Permissions::automationAnchor,
                                   Permissions::accessibilityAnchor + QLatin1Char('|') + Permissions::accessibilityAnchor}));
    // The window only reads the watcher: no re-check, no polling.
    (void)model->permissionRowList();
    EXPECT_EQ(checks, checksBefore);
    EXPECT_EQ(schedules, 0);
}

TEST_F(HelpTest, EachParagraphIsRenderedOncePerLanguage)
{
    auto model = makeModel();
    const qsizetype count = model->paragraphs().size();
    // With no paragraphs, the counts below would all agree at zero and prove nothing.
    ASSERT_GT(count, 0);
    for (int redraw = 0; redraw < 50; ++redraw)
        (void)model->paragraphList();
    // The first paragraphs() call did all the rendering; the 50 redraws must be served from what
    // was kept.
    EXPECT_EQ(renders, count);

    // Switching topics and back parses only the new topic's paragraphs.
    model->setSelectedID(QStringLiteral("faq"));
    // Asking for the size also renders the topic, so this call adds the FAQ's paragraphs to the
    // counter. With 3 paragraphs in the first topic and 12 here, the counter goes from 3 to 15 and
    // stays at 15 after switching back.
    const int faqRenders = int(model->paragraphs().size());
    model->setSelectedID(QStringLiteral("getting-started"));
    (void)model->paragraphs();
    EXPECT_EQ(renders, count + faqRenders);

    // A new language drops what was kept.
    language = QStringLiteral("de_DE");
    const QList<HelpViewModel::Paragraph> german = model->paragraphs();
    // The first topic is rendered a second time, now in German. In the example above that makes 2
    // * 3 + 12 = 18.
    EXPECT_EQ(renders, 2 * count + faqRenders);
    EXPECT_EQ(renderedIn, QStringLiteral("de_DE"));
    EXPECT_EQ(german.size(), count);
    // Only the German paragraphs remain. Had the old entries been kept, the first topic's English
    // ones and the FAQ would be counted here as well.
    EXPECT_EQ(model->cachedParagraphCount(), count);
}

TEST_F(HelpTest, AParagraphTheRendererRefusesIsShownAsWritten)
{
    auto model = makeModel();
    const QStringList expected = HelpContent::paragraphs(HelpContent::topic(QStringLiteral("getting-started")).body);
    // Set after the model was made but before its first paragraphs() call, which is when the
    // rendering happens.
    refuse = {expected.first()};
    const QList<HelpViewModel::Paragraph> shown = model->paragraphs();
    ASSERT_EQ(shown.size(), expected.size());
    // The original text with the rich flag off, so that the window shows it as plain text and the
    // reader loses no paragraph.
    EXPECT_EQ(shown.first(), (HelpViewModel::Paragraph{expected.first(), false}));
    EXPECT_TRUE(shown.at(1).rich);
}

TEST_F(HelpTest, OnlyWebLinksOpen)
{
    auto model = makeModel();
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://quorvane.app/help", true}, {"http://127.0.0.1:11434", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},      {"mailto:a@b.example", false},    {"ftp://example.com/x", false},
        {"https://", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model->openLink(QString::fromLatin1(c.url)), c.opens) << c.url;
    // The two accepted addresses and nothing else reached the opener, so a false result also means
    // that no link was passed on.
    EXPECT_EQ(links.size(), 2);
}

TEST_F(HelpTest, WindowSizesSidebarBoundsAndKeptSelection)
{
    HelpWindow window(makeModel());
    EXPECT_EQ(window.title(), quorvane::tr("menu.help"));
    EXPECT_EQ(window.size(), HelpWindow::initialSize);
    EXPECT_EQ(window.minimumSize(), QSize(620, 420));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(window.rootObject(), nullptr);

    QQuickItem* sidebar = quorvane::test::findItem(window.rootObject(), QStringLiteral("sidebar"));
    QQuickItem* detail = quorvane::test::findItem(window.rootObject(), QStringLiteral("detail"));
    ASSERT_TRUE(sidebar && detail);
    EXPECT_DOUBLE_EQ(sidebar->width(), 220);
    // At the minimum width the bounds meet exactly: 200 for the sidebar plus 420 for the detail is
    // 620. The sidebar therefore has to give up 20 of its 220 there, while at 1400 it must stop at
    // 280.
    for (const QSize size : {QSize(620, 420), QSize(1400, 700), QSize(760, 540)}) {
        window.resize(size);
        // Lets the resize reach the layout before the widths are read.
        QCoreApplication::processEvents();
        EXPECT_GE(sidebar->width(), 200) << size.width();
        EXPECT_LE(sidebar->width(), 280) << size.width();
        EXPECT_GE(detail->width(), 420) << size.width();
    }
    // Gives the scene a moment to draw before it is grabbed. The picture is for looking at;
    // nothing is asserted about it.
    QTest::qWait(50);
    window.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("help-getting-started.png")));

    // Selecting a topic in the sidebar, closing and reopening keeps it.
    QQuickItem* faqRow = quorvane::test::findItem(window.rootObject(), QStringLiteral("topic-faq"));
    ASSERT_NE(faqRow, nullptr);
    // Mouse events take window coordinates, so the point inside the row, 20 from its left edge at
    // half height, is mapped to the scene first.
    QTest::mouseClick(&window, Qt::LeftButton, {}, faqRow->mapToScene(QPointF(20, faqRow->height() / 2)).toPoint());
    EXPECT_EQ(window.viewModel().selectedID(), QStringLiteral("faq"));
    QTest::qWait(50);
    window.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("help-faq.png")));
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.viewModel().selectedID(), QStringLiteral("faq"));
    const auto paragraphs = quorvane::test::findItems(window.rootObject(), QStringLiteral("paragraph"));
    // The same twelve paragraphs that the content test counts, now as items after reopening, so
    // the detail side kept the topic too and not just the model.
    EXPECT_EQ(paragraphs.size(), 12);
}

TEST_F(HelpTest, WindowShowsThePermissionsSection)
{
    HelpWindow window(makeModel());
    // Selected before the first show, so the window has to build this section from the start and
    // not through a click.
    window.viewModel().setSelectedID(QStringLiteral("permissions"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* root = window.rootObject();
    for (const char* name : {"permissionsIntro", "permission-automation", "permission-accessibility",
                             "permission-microphone", "divider", "permissionsOutro"}) {
        QQuickItem* item = quorvane::test::findItem(root, QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isVisible()) << name;
    }
    EXPECT_TRUE(quorvane::test::findItems(root, QStringLiteral("paragraph")).isEmpty());
    QQuickItem* microphone = quorvane::test::findItem(root, QStringLiteral("permission-microphone"));
    // Searched inside the microphone row, because the rows use the same object name for their
    // buttons.
    QQuickItem* micButton = quorvane::test::findItem(microphone, QStringLiteral("openSettings"));
    ASSERT_NE(micButton, nullptr);
    EXPECT_FALSE(micButton->isEnabled());
    QQuickItem* automationButton = quorvane::test::findItem(
        quorvane::test::findItem(root, QStringLiteral("permission-automation")), QStringLiteral("openSettings"));
    ASSERT_NE(automationButton, nullptr);
    EXPECT_TRUE(automationButton->isEnabled());
    const QPoint micCentre = micButton->mapToScene(QPointF(micButton->width() / 2, micButton->height() / 2)).toPoint();
    QTest::mouseMove(&window, micCentre);
    QCoreApplication::processEvents();
    QQuickItem* micBox = quorvane::test::findItem(microphone, QStringLiteral("openSettingsBox"));
    ASSERT_NE(micBox, nullptr);
    // The hint is read from the box around the button: the button is disabled, yet resting the
    // pointer on it still has to explain why.
    EXPECT_TRUE(micBox->property("hintShown").toBool());
    QTest::mouseClick(&window, Qt::LeftButton, {}, micCentre);
    // Checked before the automation button is clicked, so that the single entry expected
    // afterwards can only come from that click.
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      automationButton->mapToScene(QPointF(automationButton->width() / 2, automationButton->height() / 2))
                          .toPoint());
    EXPECT_EQ(opened.size(), 1);
    QTest::qWait(50);
    window.grabWindow().save(quorvane::testing::artifactPath(QStringLiteral("help-permissions.png")));
}

} // namespace
