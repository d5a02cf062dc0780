/*
 * Loads the sidebar's QML and checks what it displays, first alone in a harness and then inside
 * ComposeSidebarView. In the harness a status goes from `shown` through the read callback into the
 * model at tick(), and from there to the visibility of the items. The hosted view is shown and
 * hidden like any widget, and its model must start and stop polling with it. Only the read
 * callback is filled in, so neither test presses a button.
 */
#include "extension/ComposeSidebarModel.h"
#include "extension/ComposeSidebarView.h"

#include "foundation/Localization.h"
#include "platform/announcer/AccessibleAlertAnnouncer.h"
#include "support/Artifacts.h"
#include "support/FakeClock.h"
#include "support/QmlHarness.h"

#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>

#include <gtest/gtest.h>

using namespace quorvane;
using P = ComposeActionPhase;
using C = ComposeActionFailureCode;
using Status = ComposeActionStatusEnvelope;

namespace {

const QString kSession = QStringLiteral("ABCDEF01-2345-4678-89AB-CDEF01234567");

TEST(SidebarViewTest, EveryStatusRendersWithoutWarnings)
{
    installTranslations();
    // Registered before the load, since QML resolves type names while it loads a source.
    registerComposeSidebarTypes();
    FakeClock clock;
    RecordingAnnouncer announcer;
    Status shown{2, QString(), kSession, QString(), P::idle, clock.now(), std::nullopt};
    ComposeSidebarModel::Actions actions;
    // Captures by reference, so assigning to `shown` is enough to change what the next tick()
    // reads.
    actions.read = [&] { return shown; };
    ComposeSidebarModel model(kSession, actions, &announcer, &clock);

    test::QmlHarness harness;
    // Set before the load, so that bindings to `sidebar` find it when they are first evaluated. A
    // failed lookup would be a warning, and the test ends by requiring none.
    harness.setContextProperty(QStringLiteral("sidebar"), &model);
    ASSERT_TRUE(harness.load(composeSidebarSource(), QSize(300, 350)));
    EXPECT_EQ(harness.rootItem()->property("axIdentifier").toString(), QStringLiteral("Quorvane.compose.session.") + kSession);

    struct Shot {
        // Used in failure messages and in the name of the saved picture, so it must be unique and
        // fit for a file name.
        const char* name;
        Status status;
        const char* visible; // objectName of the status area shown, or nullptr
    };
    // The failure code comes before the action here, unlike in the fixture of SidebarModelTest.
    const auto at = [&](P phase, QString requestID = QStringLiteral("R1"), std::optional<C> code = std::nullopt,
                        QString action = QStringLiteral("improve")) {
        return Status{2, requestID, kSession, action, phase, clock.now(), code};
    };
    const Shot shots[] = {
        {"idle", at(P::idle, QString()), nullptr},
        {"openingHost", at(P::openingHost), "progressRow"},
        {"queued", at(P::queued), "progressRow"},
        {"working", at(P::working), "progressRow"},
        {"takingLonger", at(P::takingLonger), "progressRow"},
        {"succeeded", at(P::succeeded, QStringLiteral("R1"), std::nullopt, QStringLiteral("style")), "successRow"},
        {"failed", at(P::failed, QStringLiteral("R1"), C::providerUnavailable), "recoveryBox"},
        {"failed-without-code", at(P::failed), "recoveryBox"},
        {"hostUnavailable", at(P::hostUnavailable, QStringLiteral("R1"), C::hostLaunchFailed), "recoveryBox"},
        {"sharedContainerUnavailable", at(P::failed, QString(), C::sharedContainerUnavailable, QString()), "recoveryBox"},
        {"hostUnavailable-without-request", at(P::hostUnavailable, QString()), "recoveryBox"},
    };
    for (const Shot& s : shots) {
        shown = s.status;
        // appear() is not called, so no polling runs and the status changes only here.
        model.tick();
        for (const char* area : {"progressRow", "successRow", "recoveryBox"}) {
            QQuickItem* item = harness.findItem(QString::fromLatin1(area));
            ASSERT_TRUE(item) << area;
            // Checks the hidden areas as well as the shown one: for "queued" progressRow must be
            // visible and the other two not, and for "idle", where the name is null, none may be.
            EXPECT_EQ(item->isVisible(), s.visible && qstrcmp(area, s.visible) == 0) << s.name << " " << area;
        }
        // Written out from the phase instead of asking the model, so a wrong actionsEnabled()
        // would show up here. The open and retry buttons are compared with the model, whose
        // answers SidebarModelTest checks.
        const bool enabled = !(s.status.phase == P::openingHost || s.status.phase == P::queued
                               || s.status.phase == P::working || s.status.phase == P::takingLonger
                               || s.status.phase == P::hostUnavailable);
        EXPECT_EQ(harness.findItem(QStringLiteral("improveButton"))->isEnabled(), enabled) << s.name;
        EXPECT_EQ(harness.findItem(QStringLiteral("openButton"))->isVisible(), model.showsOpenButton()) << s.name;
        EXPECT_EQ(harness.findItem(QStringLiteral("retryButton"))->isVisible(), model.showsRetry()) << s.name;
        EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("compose-sidebar-%1.png").arg(QLatin1String(s.name)))));
    }
    // Looked at once, after all the statuses have been rendered, so a warning from any of them
    // fails the test without telling which one.
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST(SidebarViewTest, TheHostedViewCarriesTheIdentifierAndAnnouncesOnItsLabel)
{
    installTranslations();
    // The view is given no clock, so the real time is used.
    Status shown{2, QStringLiteral("R1"), kSession, QStringLiteral("improve"), P::working, QDateTime::currentDateTimeUtc(),
                 std::nullopt};
    ComposeSidebarModel::Actions actions;
    actions.read = [&] { return shown; };
    ComposeSidebarView view(kSession, actions);
    EXPECT_EQ(view.property("axIdentifier").toString(), QStringLiteral("Quorvane.compose.session.") + kSession);
    EXPECT_EQ(view.sizeHint(), QSize(300, 350));
    EXPECT_EQ(view.minimumSize(), QSize(260, 330));
    ASSERT_TRUE(view.quickWidget()->rootObject());
    EXPECT_EQ(view.quickWidget()->rootObject()->property("axIdentifier"), view.property("axIdentifier"));

    // Showing the widget must be enough to start polling and to read the status; the test never
    // calls appear() itself.
    view.show();
    EXPECT_TRUE(view.model()->polling());
    auto* label = view.findChild<QLabel*>(QStringLiteral("announcement"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), qtTrId("ext.compose.working"));
    EXPECT_FALSE(label->isHidden());
    // The label counts as shown but lies wholly outside the view's rectangle, so it carries the
    // announcement without appearing in the sidebar.
    EXPECT_FALSE(view.rect().intersects(label->geometry()));
    view.hide();
    EXPECT_FALSE(view.model()->polling());
}

} // namespace
