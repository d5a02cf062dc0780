// The setup group's "Calendar export" row: the folders (choose, back to the default) and the
// stored answers (back to asking), through its model and its view.
#include "settingsui/CalendarExportModel.h"
#include "settingsui/SettingsWindow.h"

#include "QmlHarness.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/calendar/VdirCalendarStore.h"
#include "settings/AppSettings.h"
#include "support/Artifacts.h"
#include "support/TempDir.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Kind = CalendarEntityKind;

// By object name through the visual tree (a repeater's rows live there).
QQuickItem* find(QQuickItem* root, const char* name)
{
    // Taking from the front and appending children at the back walks the tree level by level, so
    // of several items with one name the nearest to the root wins.
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == QLatin1String(name))
            return next;
        pending.append(next->childItems());
    }
    return nullptr;
}

class CalendarExportRowTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, then the translations, because the tests compare finished
        // English texts.
        test::TempDirTest::SetUp();
        installTranslations();
        model = std::make_unique<CalendarExportModel>(settings, [this](const QString& title, const QString& start) {
            asked << title << start;
            return picked;
        });
    }

    // Members are built in this order and destroyed in reverse: settings needs defaults, and the
    // model goes first, before the settings and the fields its callback uses.
    DefaultsStore defaults;
    AppSettings settings{defaults};
    // Empty stands for a cancelled dialog.
    std::optional<QString> picked;
    // Two strings per call, title then start folder, so index 1 is the start folder of the first
    // call.
    QStringList asked;
    std::unique_ptr<CalendarExportModel> model;
};

TEST_F(CalendarExportRowTest, FoldersAndAnswersPerKind)
{
    CalendarExportKind& events = model->events();
    CalendarExportKind& reminders = model->reminders();
    EXPECT_TRUE(events.usesDefault());
    EXPECT_TRUE(events.folderText().endsWith(QStringLiteral("/calendars/quorvane-events (default)")));
    EXPECT_EQ(events.answerText(), QStringLiteral("Asks before the first export"));
    EXPECT_FALSE(events.answered());

    // A cancelled dialog changes nothing; a chosen folder is kept in the kind's setting.
    events.chooseFolder();
    EXPECT_EQ(asked.value(1), VdirCalendarStore::defaultFolder(Kind::events));
    EXPECT_TRUE(events.usesDefault());
    picked = temp.file(QStringLiteral("khal/work/"));
    // The spy starts after the cancelled dialog, so the count of 1 below belongs to the real
    // choice alone.
    QSignalSpy changed(&events, &CalendarExportKind::changed);
    events.chooseFolder();
    // The folder was picked with a trailing slash and is expected without one.
    EXPECT_EQ(settings.calendarEventsFolder(), temp.file(QStringLiteral("khal/work")));
    EXPECT_TRUE(settings.calendarRemindersFolder().isEmpty());
    EXPECT_FALSE(events.usesDefault());
    EXPECT_EQ(changed.count(), 1);
    events.useDefaultFolder();
    // The default is kept as an empty setting, not as the default path written out.
    EXPECT_TRUE(settings.calendarEventsFolder().isEmpty());

    // The stored answers, and back to asking.
    defaults.setBool(QStringLiteral("calendar.access.reminders"), false);
    defaults.setBool(QStringLiteral("calendar.access.events"), true);
    // The answers went straight into the store, past the model, so it has to reread them before
    // its texts are compared.
    model->refresh();
    EXPECT_EQ(reminders.answerText(), QStringLiteral("Access not allowed"));
    EXPECT_EQ(events.answerText(), QStringLiteral("Access allowed"));
    reminders.askAgain();
    // Asking again removes the key. A stored false would still be an answer, namely a refusal, so
    // the test looks at contains and not at the value.
    EXPECT_FALSE(defaults.contains(QStringLiteral("calendar.access.reminders")));
    EXPECT_TRUE(defaults.contains(QStringLiteral("calendar.access.events")));
    EXPECT_FALSE(reminders.answered());
}

TEST_F(CalendarExportRowTest, TheRowShowsBothKinds)
{
    SettingsWindow::registerQmlModules();
    // The two rows get opposite states: reminders has its own folder and no answer, events has the
    // default folder and an answer. Each button should therefore show in one row and be hidden in
    // the other.
    settings.setCalendarRemindersFolder(temp.file(QStringLiteral("vdirsyncer/tasks")));
    defaults.setBool(QStringLiteral("calendar.access.events"), true);
    model->refresh();

    test::QmlHarness harness;
    // Initial properties take effect when the root object is created, so they must be set before
    // load.
    harness.view().setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}});
    ASSERT_TRUE(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/SettingsUI/CalendarExportRow.qml")), QSize(640, 260)));
    // The cast drops the fraction and the extra pixel makes up for it: an implicit height of 231.5
    // gives 232, so the bottom edge is not cut off.
    harness.view().resize(640, int(harness.rootItem()->implicitHeight()) + 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(harness.grabToPng(testing::artifactPath(QStringLiteral("calendar-export-row.png"))));

    QQuickItem* events = find(harness.rootItem(), "calendarEvents");
    QQuickItem* reminders = find(harness.rootItem(), "calendarReminders");
    ASSERT_TRUE(events && reminders);
    // Both rows use the same object names inside, so the search starts at the row and not at the
    // root.
    const auto child = [](QQuickItem* row, const char* name) {
        QQuickItem* found = find(row, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    EXPECT_FALSE(child(events, "defaultFolderButton")->isVisible());
    EXPECT_TRUE(child(reminders, "defaultFolderButton")->isVisible());
    EXPECT_TRUE(child(events, "askAgainButton")->isVisible());
    EXPECT_FALSE(child(reminders, "askAgainButton")->isVisible());
    EXPECT_EQ(child(reminders, "folderText")->property("text").toString(),
              model->reminders().folderText());

    // Back to the default folder from the view.
    QQuickItem* button = child(reminders, "defaultFolderButton");
    // The click needs window coordinates. For a button 80 by 24 whose corner is at (500, 100), the
    // local centre (40, 12) maps to (540, 112).
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&harness.view(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_TRUE(settings.calendarRemindersFolder().isEmpty());
    // The button hides as a result of the click itself; no refresh is called in between.
    EXPECT_FALSE(button->isVisible());
}

} // namespace
} // namespace quorvane
