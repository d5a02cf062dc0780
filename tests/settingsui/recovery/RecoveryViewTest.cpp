// What the recovery actions look like: the wipe's progress sheet over the settings window,
// and the confirmation and import-failed alerts as the application's message boxes show them.

#include "../AppTabFakes.h"
#include "RecoveryFixture.h"

#include "AsyncSupport.h"
#include "QmlHarness.h"
#include "support/Artifacts.h"

#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "settingsui/AppPaneModel.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"
#include "settingsui/SetupPaneModel.h"
#include "style/StyleIndexerStatus.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>

#include <future>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// A style wipe that waits for the test, so that the sheet can be looked at while it is up.
struct HeldStores final : FactoryResetStores {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    void wipeLocalIndex() override { released.wait(); }
    void prepareTemplates() override {}
    void prepareActivityHistory() override {}
    void prepareFollowUps() override {}
    void clearCosts() override {}
    void clearRequestLog() override {}
    void stopTelemetry() override {}
    void resetTimeSaved() override {}
};

// As the application's presenter shows an alert.
void picture(const AlertSpec& alert, const QString& file)
{
    QMessageBox box(alert.style == AlertSpec::Style::informational ? QMessageBox::Information : QMessageBox::Warning,
                    QStringLiteral("Quorvane"), alert.messageText.value_or(tr(alert.id.toUtf8().constData())));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(alert.informativeText);
    for (qsizetype i = 0; i < alert.buttons.size(); ++i)
        box.addButton(alert.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.grab().save(quorvane::testing::artifactPath(file)));
}

TEST(RecoveryViewTest, ProgressSheetCoversTheSettingsWindowWhileTheResetRuns)
{
    installTranslations();
    SettingsWindow::registerQmlModules();
    RecoveryScene s;
    NotificationCenter center;
    StyleIndexerStatus status;
    LoginFake login;
    SetupFakes fakes;
    SettingsViewModel model(s.settings, center, std::make_unique<AppPaneModel>(s.settings, login.environment()),
                            std::make_unique<SetupPaneModel>(s.settings, status, fakes.environment()));
    auto stores = std::make_shared<HeldStores>();
    DefaultsStore resetDefaults;
    RecoveryController::Environment env = s.environment();
    const QString data = s.dir.file(QStringLiteral("data"));
    env.resetEnvironment = [&] {
        FactoryReset::Environment reset;
        reset.dataDirectory = data;
        reset.defaults = &resetDefaults;
        reset.stores = stores;
        return reset;
    };
    RecoveryController controller(std::move(env));
    model.setRecovery(&controller);

    QmlHarness harness;
    harness.view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&model)}});
    ASSERT_TRUE(harness.load(SettingsWindow::viewUrl, SettingsWindow::initialSize));
    QQuickItem* root = harness.rootItem();
    auto* sheet = root->findChild<QObject*>(QStringLiteral("factoryResetSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->property("visible").toBool());

    s.alerts->answers = {0, 0};
    QCoro::Task<RecoveryController::Outcome> running = controller.runWipe();
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_TRUE(sheet->property("modal").toBool());
    EXPECT_EQ(sheet->property("closePolicy").toInt(), 0);
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("recovery-progress-sheet.png"))));
    picture(s.alerts->shown.at(0), QStringLiteral("recovery-confirm.png"));

    stores->release.set_value();
    EXPECT_EQ(RecoveryScene::await(std::move(running)).kind, RecoveryController::Outcome::Kind::done);
    EXPECT_TRUE(quorvane::testing::spinUntil([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_EQ(s.relaunches, 1);
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST(RecoveryViewTest, ImportFailedAlertShowsItsReason)
{
    installTranslations();
    RecoveryScene s;
    s.picker->openPath = s.dir.write(QStringLiteral("backup.json"),
                                     R"({"schema": 1, "exportedAt": "2025-03-01T08:15:30Z", "appBuild": "0"})");
    RecoveryController controller(s.environment());
    ASSERT_EQ(RecoveryScene::await(controller.runImport()).kind, RecoveryController::Outcome::Kind::failed);
    ASSERT_EQ(s.alerts->shown.size(), 1);
    EXPECT_EQ(s.alerts->shown[0].informativeText,
              trFormat("recovery.import_failed_reason", trFormat("recovery.reason_missing", "activeProvider")));
    picture(s.alerts->shown[0], QStringLiteral("recovery-import-failed.png"));
}

} // namespace
