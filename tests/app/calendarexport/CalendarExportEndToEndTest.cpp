// The panel's export of reviewed action items through the exporter the application installs:
// real vdir folders under temporary XDG folders, the real access alert answered on screen.
#include "app/AppEnvironment.h"
#include "app/SystemServices.h"

#include "PostOutputFixture.h"
#include "followups/CalendarExporter.h"
#include "platform/calendar/VdirCalendarStore.h"
#include "support/Artifacts.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Answers every access alert with "Allow" once it is on screen; grabs the first one.
class AlertAnswerer {
public:
    AlertAnswerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    int answered() const { return m_answered; }
    QStringList texts() const { return m_texts; }

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_texts << box->text();
        if (m_answered == 0) {
            EXPECT_TRUE(box->grab().save(testing::artifactPath(QStringLiteral("calendar-access-prompt.png"))));
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Allow")) {
                ++m_answered;
                button->click();
                return;
            }
    }

    QTimer m_timer;
    int m_answered = 0;
    QStringList m_texts;
};

class CalendarExportEndToEnd : public TempDirTest {
protected:
    void TearDown() override
    {
        CalendarExporter::setShared(nullptr);
        AlertPresenter::setShared(nullptr);
        TempDirTest::TearDown();
    }
    static QStringList files(CalendarEntityKind kind)
    {
        return QDir(VdirCalendarStore::defaultFolder(kind)).entryList({QStringLiteral("*.ics*")}, QDir::Files | QDir::System);
    }
};

TEST_F(CalendarExportEndToEnd, ReviewedItemsLandInTheTwoFoldersOnce)
{
    installCalendarExport();
    AlertPresenter::setShared(std::make_shared<MessageBoxAlertPresenter>());

    PostOutputWorld t;
    // The panel as the application makes it: no exporter of its own, the shared one.
    t.view.reset();
    t.view = std::make_unique<PanelView>(*t.model, t.viewEnvironment());
    t.answer(PanelAction::extractActions, QStringLiteral("- Send the deck\n- Review the budget\n- Plan the offsite\n"));
    t.items().presentActionReview();
    QList<ActionItemDraft> drafts = t.items().reviewItems();
    ASSERT_EQ(drafts.size(), 3);
    const QDateTime due(QDate(2027, 3, 4), QTime(15, 30, 45));
    drafts[0].dueDate = due;
    drafts[1].destination = ActionItemDestination::calendar;
    drafts[1].dueDate = due;
    drafts[2].destination = ActionItemDestination::calendar;
    drafts[2].dueDate.reset();
    t.items().setReviewItems(drafts);

    AlertAnswerer alerts;
    awaited(t.items().exportReviewedActionItems());
    EXPECT_EQ(alerts.answered(), 2);
    ASSERT_EQ(files(CalendarEntityKind::reminders).size(), 1);
    ASSERT_EQ(files(CalendarEntityKind::events).size(), 1);
    EXPECT_TRUE(files(CalendarEntityKind::reminders).first().endsWith(QStringLiteral(".ics")));
    EXPECT_TRUE(files(CalendarEntityKind::events).first().endsWith(QStringLiteral(".ics")));

    // Both saved items count as verified; the undated calendar item stays for review.
    const QuorvaneActivityRecord& record = t.world.activity->records().first();
    EXPECT_EQ(record.affectedCount.value_or(-1), 2);
    EXPECT_EQ(t.model->lastError(), trFormat("actions.export_attention", 2, 0, 1));
    ASSERT_EQ(t.items().reviewItems().size(), 1);
    EXPECT_EQ(t.items().reviewItems().first().title, QStringLiteral("Plan the offsite"));

    // A second export of the same answer writes nothing and asks nothing.
    awaited(t.items().exportReviewedActionItems());
    EXPECT_EQ(files(CalendarEntityKind::reminders).size(), 1);
    EXPECT_EQ(files(CalendarEntityKind::events).size(), 1);
    EXPECT_EQ(alerts.answered(), 2);
}

} // namespace
} // namespace quorvane::test
