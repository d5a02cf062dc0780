// The voice studio page offscreen over its model: which blocks show, the account row, the
// greeting's commit rules, the sliders, the phrase field, the card looks, the preview's
// running state, the learning rows and the reload on new learning results.
#include "QmlHarness.h"
#include "VoiceStudioFixture.h"

#include "workspace/VoiceSampleCards.h"

#include <QQuickItem>
#include <QTest>

namespace quorvane::test {
namespace {

// Drives the voice studio page through real key presses and direct model calls, then checks what
// the visible items show and what the store holds. Each table case gets a fresh PageRow, sets up
// accounts in its fixture, calls load() to build the model and then the QML view on it, and acts
// on either side. Events are settled after an action before anything is read. The runner then
// fails a case whose page is still open and has logged QML warnings. A second test checks the card
// look values without loading a page.
const QString A = QStringLiteral("work-id");
const QString B = QStringLiteral("home-id");

// A row of the page's table: its own fixture, model and loaded page.
struct PageRow {
    // Holds the accounts, store, learning status and model that the page reads, so it has to
    // outlive the view in harness.
    VoiceStudioRow f;
    std::unique_ptr<QmlHarness> harness;

    // The fixture is used here as a plain object rather than by the test framework, so its SetUp
    // and TearDown are called by hand.
    PageRow() { f.SetUp(); }
    ~PageRow()
    {
        // The view goes first because TearDown runs in this destructor's body, before members are
        // destroyed. Without the reset, the page would still be bound to the model while the
        // fixture is taken down.
        harness.reset();
        f.TearDown();
    }
    // Builds the model from the accounts present at this moment, so a case sets f.accounts first
    // if the page should open with them. The tall default size leaves room for the page's blocks.
    // A failed load ends this method but not the case that called it.
    void load(QSize size = {760, 1400})
    {
        f.make();
        harness = std::make_unique<QmlHarness>();
        // Initial properties are applied while the root object is being created, so they have to
        // be set before load().
        harness->view().setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(f.model.get())}});
        ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/VoiceStudioView.qml")), size));
        settle();
    }
    QQuickItem* item(const QString& name) const { return findVisual(harness->rootItem(), name); }
    bool shows(const QString& name) const
    {
        // A missing item counts as not shown, so a block may be absent or merely hidden.
        // isVisible() also takes hidden parents into account, so a child of a hidden card is not
        // shown either.
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Unlike shows(), this needs the item to exist, because the pointer is used unchecked.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    static void settle() { VoiceStudioFixture::settle(); }
    void focus(const QString& name)
    {
        // Moving focus also takes it away from the field that had it, which is how the cases
        // trigger a commit on losing focus.
        item(name)->forceActiveFocus();
        settle();
    }
    void type(const QString& text)
    {
        // Sends one key click per character to whichever item has focus, so call focus() first.
        // Text has to stay within Latin-1, as toLatin1() turns other characters into 0.
        for (const QChar c : text)
            QTest::keyClick(&harness->view(), c.toLatin1());
        settle();
    }
    void press(Qt::Key key)
    {
        QTest::keyClick(&harness->view(), key);
        settle();
    }
};

using Run = std::function<void(PageRow&)>;
// The name is shown with a failure through SCOPED_TRACE. The function gets a PageRow whose fixture
// is set up but whose page is not loaded yet.
struct Case {
    const char* name;
    Run run;
};

// Work is at index 0 and Home at index 1. Cases rely on this order, both for the default selection
// and for chooseAccountAt(1).
const QList<VoiceStudioViewModel::AccountOption> two = {{A, QStringLiteral("Work"), 40}, {B, QStringLiteral("Home"), 12}};

const Case cases[] = {
    {"no account: the header, the learning card and the empty state only",
     [](PageRow& r) {
         r.load();
         EXPECT_TRUE(r.shows(QStringLiteral("voiceTitle")));
         EXPECT_TRUE(r.shows(QStringLiteral("learningCard")));
         EXPECT_TRUE(r.shows(QStringLiteral("emptyState")));
         for (const char* hidden : {"accountRow", "controlsCard", "neverUseCard", "examples", "preview", "errorLine"})
             EXPECT_FALSE(r.shows(QString::fromLatin1(hidden))) << hidden;
     }},
    {"one account as text, two as a menu in the provider's order",
     [](PageRow& r) {
         r.f.accounts = {two[0]};
         r.load();
         EXPECT_TRUE(r.shows(QStringLiteral("accountName")));
         EXPECT_FALSE(r.shows(QStringLiteral("accountMenu")));
         EXPECT_EQ(r.text(QStringLiteral("accountName")), QStringLiteral("Work"));
         EXPECT_EQ(r.text(QStringLiteral("messagesLearned")), QStringLiteral("40 messages learned"));
         // The order is reversed while Work is selected. The menu must follow the new order, and
         // the selection must follow the account rather than its old index, so Work moves from
         // index 0 to 1.
         r.f.accounts = {two[1], two[0]};
         r.f.model->refresh();
         r.settle();
         EXPECT_FALSE(r.shows(QStringLiteral("accountName")));
         QQuickItem* menu = r.item(QStringLiteral("accountMenu"));
         ASSERT_TRUE(menu && menu->isVisible());
         EXPECT_LE(menu->width(), 300);
         QStringList shown;
         for (int i = 0; i < menu->property("count").toInt(); ++i) {
             QString label;
             // The labels are read through the menu's own textAt, so the check covers what the
             // user sees and not just the list in the model.
             QMetaObject::invokeMethod(menu, "textAt", Q_RETURN_ARG(QString, label), Q_ARG(int, i));
             shown << label;
         }
         EXPECT_EQ(shown, (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
         EXPECT_EQ(menu->property("currentIndex").toInt(), 1); // Work stays selected
     }},
    {"changing the account with an edited greeting saves it to the account shown before",
     [](PageRow& r) {
         r.f.accounts = two;
         r.load();
         r.focus(QStringLiteral("greetingField"));
         r.type(QStringLiteral("Hello team,"));
         // Typing alone leaves the store untouched; the draft lives in the field until something
         // commits it.
         EXPECT_EQ(r.f.stored(A).preferredGreeting, QString());
         // The switch is made on the model while the field still has focus, so no focus change
         // commits the draft beforehand. The text has to be stored under A before B's empty
         // greeting replaces it in the field.
         r.f.model->chooseAccountAt(1);
         r.settle();
         EXPECT_EQ(r.f.stored(A).preferredGreeting, QStringLiteral("Hello team,"));
         EXPECT_EQ(r.f.stored(B).preferredGreeting, QString());
         EXPECT_EQ(r.f.model->selectedAccount(), B);
         EXPECT_EQ(r.text(QStringLiteral("greetingField")), QString());
     }},
    {"the greeting: nothing while typing, once on submit, nothing unchanged, normalised after",
     [](PageRow& r) {
         r.f.accounts = {two[0]};
         r.load();
         // Counting starts after the page has loaded, so the numbers below cover just the writes
         // made by this case.
         r.f.countNotices();
         r.focus(QStringLiteral("greetingField"));
         r.type(QStringLiteral("Hi   there,"));
         EXPECT_EQ(r.f.notices(), 0);
         r.press(Qt::Key_Return);
         EXPECT_EQ(r.f.notices(), 1);
         // The three spaces typed between the words are stored as one, and the field takes over
         // the stored form. That also makes the draft equal to the stored value, which the next
         // focus change relies on.
         EXPECT_EQ(r.f.stored(A).preferredGreeting, QStringLiteral("Hi there,"));
         EXPECT_EQ(r.text(QStringLiteral("greetingField")), QStringLiteral("Hi there,"));
         r.focus(QStringLiteral("phraseField")); // focus leaves with an unchanged draft
         EXPECT_EQ(r.f.notices(), 1);
         r.focus(QStringLiteral("greetingField"));
         // End puts the cursor behind the existing text, so the typed characters are appended
         // wherever the cursor was after focusing.
         r.press(Qt::Key_End);
         r.type(QStringLiteral(" Ana"));
         r.focus(QStringLiteral("phraseField")); // losing focus writes
         EXPECT_EQ(r.f.notices(), 2);
         EXPECT_EQ(r.f.stored(A).preferredGreeting, QStringLiteral("Hi there, Ana"));
         r.focus(QStringLiteral("greetingField"));
         r.press(Qt::Key_End);
         r.type(QStringLiteral("!"));
         // The field still holds an uncommitted "!" here. The page is destroyed while the model is
         // alive, so the draft can still be written, which gives the third notice. With harness
         // empty, the runner skips its warnings check for this case.
         r.harness.reset(); // leaving the page
         r.f.model.reset();
         EXPECT_EQ(r.f.notices(), 3);
         EXPECT_EQ(r.f.stored(A).preferredGreeting, QStringLiteral("Hi there, Ana!"));
     }},
    {"a slider at 0 shows the learned-default note beside its title",
     [](PageRow& r) {
         r.f.accounts = {two[0]};
         r.load();
         QQuickItem* brevity = r.item(QStringLiteral("brevityControl"));
         // Searched inside the brevity control, since the lookup is by name and should find this
         // slider's note and not that of another control.
         QQuickItem* note = findVisual(brevity, QStringLiteral("learnedDefaultNote"));
         ASSERT_TRUE(note);
         EXPECT_TRUE(note->isVisible());
         // A position between two steps: 1.4 rounds to 1, so 1 is stored and the slider settles on
         // 1.0 rather than staying where it was dragged. As the value is no longer 0, the note
         // disappears.
         r.f.model->moveBrevity(1.4);
         r.settle();
         EXPECT_EQ(r.f.stored(A).brevity, 1);
         EXPECT_FALSE(note->isVisible());
         EXPECT_EQ(findVisual(brevity, QStringLiteral("dimensionSlider"))->property("value").toDouble(), 1.0);
     }},
    {"blank phrases: the button is off and submitting only empties the field",
     [](PageRow& r) {
         r.f.accounts = {two[0]};
         r.load();
         r.f.countNotices();
         r.focus(QStringLiteral("phraseField"));
         r.type(QStringLiteral("   "));
         EXPECT_FALSE(r.item(QStringLiteral("addPhraseButton"))->isEnabled());
         r.press(Qt::Key_Return);
         EXPECT_EQ(r.text(QStringLiteral("phraseField")), QString());
         EXPECT_EQ(r.f.notices(), 0);
         // Typed without focusing again, so this also shows that submitting leaves the focus in
         // the field. The outer spaces are trimmed before the phrase is stored.
         r.type(QStringLiteral("  Per my last email "));
         EXPECT_TRUE(r.item(QStringLiteral("addPhraseButton"))->isEnabled());
         r.press(Qt::Key_Return);
         EXPECT_EQ(r.text(QStringLiteral("phraseField")), QString());
         EXPECT_EQ(r.f.model->neverUsePhrases(), QStringList{QStringLiteral("Per my last email")});
         EXPECT_TRUE(r.shows(QStringLiteral("phraseRow")));
     }},
    {"the preview's running state hides the earlier text and turns the button off",
     [](PageRow& r) {
         r.f.accounts = {two[0]};
         r.load();
         r.f.model->generatePreview();
         // The fixture keeps each preview request open until it is answered. The result reaches
         // the page during settle().
         r.f.previews[0].answer(QStringLiteral("Moved to Tuesday."));
         r.settle();
         EXPECT_TRUE(r.shows(QStringLiteral("previewCard")));
         // This second request is left unanswered, which holds the page in its running state for
         // the checks below.
         r.f.model->generatePreview();
         r.settle();
         EXPECT_FALSE(r.item(QStringLiteral("previewButton"))->isEnabled());
         EXPECT_TRUE(r.shows(QStringLiteral("previewProgress")));
         EXPECT_FALSE(r.shows(QStringLiteral("previewCard")));
     }},
    {"learning rows: no total with and without a status text, then a total",
     [](PageRow& r) {
         r.load();
         // Running without a status text or a total: the page falls back to the starting text and
         // shows a spinner, as there is nothing to measure progress against.
         r.f.status.setRunning(true);
         r.settle();
         EXPECT_TRUE(r.shows(QStringLiteral("learningSpinner")));
         EXPECT_EQ(r.text(QStringLiteral("learningStatus")), quorvane::tr("settings.reindex_starting"));
         EXPECT_FALSE(r.shows(QStringLiteral("reindexButton")));
         EXPECT_TRUE(r.shows(QStringLiteral("stopButton")));
         r.f.status.setStatusText(QStringLiteral("Reading sent mail\u2026"));
         r.settle();
         EXPECT_EQ(r.text(QStringLiteral("learningStatus")), QStringLiteral("Reading sent mail\u2026"));
         // A total above 0 replaces the spinner with the bar. With 3 of 10 done, the counter reads
         // "3 / 10".
         r.f.status.setProgressTotal(10);
         r.f.status.setProgressCurrent(3);
         r.f.status.setLatestSampleSentence(QStringLiteral("Sounds good, see you then."));
         r.settle();
         EXPECT_FALSE(r.shows(QStringLiteral("learningSpinner")));
         EXPECT_TRUE(r.shows(QStringLiteral("learningBar")));
         EXPECT_LE(r.item(QStringLiteral("learningBar"))->width(), 240);
         EXPECT_EQ(r.text(QStringLiteral("learningCounter")), QStringLiteral("3 / 10"));
         // The curly quotes are added on the way to the page; the status holds the bare sentence.
         EXPECT_EQ(r.text(QStringLiteral("learningSentence")), QStringLiteral("\u201CSounds good, see you then.\u201D"));
         r.f.status.setRunning(false);
         r.f.status.setLastError(QStringLiteral("The mail program did not answer."));
         r.settle();
         EXPECT_TRUE(r.shows(QStringLiteral("reindexButton")));
         EXPECT_TRUE(r.shows(QStringLiteral("learningError")));
     }},
    {"a new learning version reads the accounts again",
     [](PageRow& r) {
         r.load();
         EXPECT_TRUE(r.shows(QStringLiteral("emptyState")));
         // Changing the fixture's list does not by itself reach the model. The version step below
         // makes the model read it, with no call to refresh().
         r.f.accounts = two;
         r.f.status.setVersion(r.f.status.version() + 1);
         r.settle();
         EXPECT_EQ(r.f.model->selectedAccount(), A);
         EXPECT_FALSE(r.shows(QStringLiteral("emptyState")));
         EXPECT_TRUE(r.shows(QStringLiteral("controlsCard")));
     }},
};

TEST(VoiceStudioPage, EveryEdgeShowsAsTheUserExpects)
{
    // Every case runs in its own PageRow, so no stored preference or notice count carries over. A
    // failed ASSERT in a case returns from that case's function; the row is still torn down and
    // the loop goes on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRow row;
        c.run(row);
        if (row.harness) {
            const QStringList warnings = row.harness->takeWarnings();
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        }
    }
}

// Compares the look computed for each pair of flags with its expected colours, texts and tints.
// The pairs covered are neither flag, exemplar alone and excluded alone.
TEST(VoiceStudioPage, CardsLookTheirDecision)
{
    struct Row {
        const char* name;
        bool exemplar;
        bool excluded;
        QColor outline;
        double width;
        QString badge;
        QString exemplarButton;
        QString excludeButton;
        bool secondary;
    };
    QColor blue(0x00, 0x7a, 0xff);
    // The outline is compared with ==, so the expected colours get their alpha as the same kind of
    // float value, and the look has to match in alpha as well as in hue.
    blue.setAlphaF(0.55f);
    QColor orange(0xff, 0x95, 0x00);
    orange.setAlphaF(0.55f);
    VoiceStudioRow f;
    f.SetUp();
    const Row rows[] = {
        {"plain", false, false, TovrelDesign::Color::borderSubtle(), 0.5, QString(),
         quorvane::tr("voice_studio.use_as_exemplar"), quorvane::tr("voice_studio.exclude"), false},
        {"example", true, false, blue, 1, quorvane::tr("voice_studio.exemplar"), quorvane::tr("voice_studio.exemplar"),
         quorvane::tr("voice_studio.exclude"), false},
        {"excluded", false, true, orange, 1, quorvane::tr("voice_studio.excluded"),
         quorvane::tr("voice_studio.use_as_exemplar"), quorvane::tr("voice_studio.include_again"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VoiceSampleCardLook look = VoiceSampleCardLook::of(row.exemplar, row.excluded);
        EXPECT_EQ(look.outlineColor, row.outline);
        EXPECT_EQ(look.outlineWidth, row.width);
        EXPECT_EQ(look.badgeText, row.badge);
        EXPECT_EQ(look.exemplarText, row.exemplarButton);
        EXPECT_EQ(look.exemplarTinted, row.exemplar);
        EXPECT_EQ(look.excludeText, row.excludeButton);
        EXPECT_EQ(look.excludeTinted, row.excluded);
        EXPECT_EQ(look.snippetSecondary, row.secondary);
        if (row.excluded) {
            // rgb() leaves the alpha out, so the hue is compared exactly and the faint 0.06 fill
            // separately. The tolerance allows for alpha being stored in integer steps.
            EXPECT_EQ(look.fillColor.rgb(), QColor(0xff, 0x95, 0x00).rgb());
            EXPECT_NEAR(look.fillColor.alphaF(), 0.06, 0.005);
        } else {
            EXPECT_EQ(look.fillColor, TovrelDesign::Color::bgCard());
        }
    }
    f.TearDown();
}

} // namespace
} // namespace quorvane::test
