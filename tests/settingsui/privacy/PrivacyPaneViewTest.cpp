// What the privacy group looks like inside the settings window: the spend strip under and
// over a cap, the caps' spent lines, and the data folder row.

#include "../AppTabFakes.h"
#include "../recovery/RecoveryFixture.h"

#include "AsyncSupport.h"
#include "QmlHarness.h"
#include "support/Artifacts.h"
#include "support/TempDir.h"

#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "records/RequestLog.h"
#include "records/UsageRecord.h"
#include "settingsui/AppPaneModel.h"
#include "settingsui/SettingsViewModel.h"
#include "settingsui/SettingsWindow.h"
#include "settingsui/SetupPaneModel.h"
#include "settingsui/privacy/FolderSize.h"
#include "settingsui/privacy/PrivacyPaneModel.h"
#include "settingsui/privacy/RequestLogSection.h"
#include "settingsui/privacy/TelemetrySection.h"
#include "settingsui/privacy/UsagePaneModel.h"
#include "records/Telemetry.h"
#include "style/StyleIndexerStatus.h"

#include <QColor>
#include <QCoreApplication>
#include <QQuickItem>

#include <nlohmann/json.hpp>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Walks the visual children level by level and returns the match nearest to root, or null when
// there is none. The root is read first, so it must not be null. Passing a column or block as root
// keeps apart names that occur in several of them, such as "amount" or "cap".
QQuickItem* findDeep(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == name)
            return next;
        pending.append(next->childItems());
    }
    return nullptr;
}

// One long scene in a single window: each step builds on the state the one before left behind, and
// the pictures are taken along the way. Moving a step changes what the later ones see.
TEST(PrivacyPaneViewTest, StripUnderAndOverTheCap)
{
    installTranslations();
    SettingsWindow::registerQmlModules();
    TempDir dir;
    nlohmann::json records = nlohmann::json::array();
    // One request of $1.50 made now is the whole spend, so today and this month both stand at 1.5.
    // The file is written before the tracker is built on its path.
    records.push_back(UsageRecord{QDateTime::currentDateTimeUtc(), QStringLiteral("claude"), QStringLiteral("m"), 1200,
                                  300, 1.5});
    dir.write(QStringLiteral("usage.json"), QByteArray::fromStdString(records.dump()));
    // Gives the data folder something to measure.
    dir.write(QStringLiteral("data/usage.json"), QByteArray(12000, 'x'));
    DefaultsStore defaults;
    AppSettings settings{defaults};
    CostTracker tracker{dir.file(QStringLiteral("usage.json")), dir.file(QStringLiteral("old.json"))};
    CostCaps caps{defaults, tracker};
    RequestLog log{dir.file(QStringLiteral("log.json")), dir.file(QStringLiteral("oldlog.json")), FileSystem::real(), {}, &caps};
    // The day's cap of 2 lies above the 1.5 spent, which is the under-cap state. A monthly cap of
    // 0 means no cap, and its line is expected to be hidden further down.
    caps.setDailySoftCapUSD(2);
    caps.setMonthlySoftCapUSD(0);

    NotificationCenter center;
    StyleIndexerStatus status;
    LoginFake login;
    SetupFakes fakes;
    SettingsViewModel model(settings, center, std::make_unique<AppPaneModel>(settings, login.environment()),
                            std::make_unique<SetupPaneModel>(settings, status, fakes.environment()));
    // The environment carries plain pointers and a lambda that refers to dir, so all of these are
    // locals declared before the pane and outlive it.
    PrivacyPaneModel::Environment env;
    env.settings = &settings;
    env.caps = &caps;
    env.tracker = &tracker;
    env.log = &log;
    env.dataFolder = [&] { return dir.file(QStringLiteral("data")); };
    env.measure = [](const QString& folder) { return allocatedFolderSize(folder); };
    env.alerts = [] { return std::make_shared<RecordingAlerts>(); };
    // Telemetry with one event accepted and two waiting.
    nlohmann::json audit = nlohmann::json::array();
    // The events start five minutes back and lie 61 seconds apart, at +0, +61 and +122 seconds.
    // All three are in the past and fall in different minutes, so their order is beyond doubt.
    const QDateTime sent = QDateTime::currentDateTime().addSecs(-300);
    for (int i = 0; i < 3; ++i) {
        TelemetryRecord record{QStringLiteral("feature.used"), sent.addSecs(i * 61),
                               QStringLiteral(R"({"feature":"reply","n":%1})").arg(i), QStringLiteral("install-1"),
                               QStringLiteral("1"), QStringLiteral("Debian 12")};
        // Just the oldest event gets a sending time; the other two stay waiting.
        if (i == 0)
            record.sentAt = sent.addSecs(30);
        audit.push_back(record);
    }
    dir.write(QStringLiteral("telemetry/telemetry_audit.json"), QByteArray::fromStdString(audit.dump()));
    settings.setTelemetryOptedIn(true);
    // Built after the audit file is in place and the opt-in is set, so that it finds both.
    Telemetry telemetry(settings, dir.file(QStringLiteral("telemetry")), QUrl());
    env.telemetry = &telemetry;
    PrivacyPaneModel pane(env);
    model.setPrivacyPane(&pane);
    UsagePaneModel usage(&tracker, [] { return QDateTime::currentDateTime(); });
    model.setUsagePane(&usage);
    model.setCurrentIndex(2);

    // Declared after the models, so the view is destroyed before the objects it is bound to.
    QmlHarness harness;
    // The root's bindings need the view model from the start, so it is handed over before load.
    harness.view().setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&model)}});
    ASSERT_TRUE(harness.load(SettingsWindow::viewUrl, QSize(820, 1100)));
    QQuickItem* root = harness.rootItem();
    QQuickItem* today = findDeep(root, QStringLiteral("todayColumn"));
    ASSERT_NE(today, nullptr);
    QQuickItem* amount = findDeep(today, QStringLiteral("amount"));
    ASSERT_NE(amount, nullptr);
    QQuickItem* label = findDeep(root, QStringLiteral("dataLabel"));
    ASSERT_NE(label, nullptr);
    // The size arrives from the worker; the dash stands until then.
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return pane.diskUsage() != QStringLiteral("\u2014"); }));
    EXPECT_EQ(label->property("text").toString(), pane.dataLabel());
    EXPECT_EQ(amount->property("text").toString(), PrivacyPaneModel::currency(1.5));
    // Under the cap the amount may have any colour but the warning red.
    EXPECT_NE(amount->property("color").value<QColor>(), QColor(QStringLiteral("#d13b3b")));
    QQuickItem* monthCap = findDeep(findDeep(root, QStringLiteral("monthColumn")), QStringLiteral("cap"));
    ASSERT_NE(monthCap, nullptr);
    EXPECT_FALSE(monthCap->isVisible());
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-under-cap.png"))));

    // Spend equal to the cap already counts as over: 1.5 against 1.5 turns the amount red. The
    // colour is read at once, so the change has to reach the view without a turn of the event
    // loop.
    caps.setDailySoftCapUSD(1.5);
    EXPECT_EQ(amount->property("color").value<QColor>(), QColor(QStringLiteral("#d13b3b")));
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-over-cap.png"))));

    // The request log, collapsed and expanded, and one entry's sheet.
    QList<RequestLogEntry> list;
    const QString providers[] = {QStringLiteral("claude"), QStringLiteral("openai"), QStringLiteral("ollama"),
                                 QStringLiteral("unknown")};
    // Eight entries, ten minutes apart and newest first, are more than the five a collapsed list
    // shows, so the toggle appears. The providers repeat every four entries, the actions
    // alternate, and the first prompt is four times as long, which puts long and short rows in one
    // picture.
    for (int i = 0; i < 8; ++i)
        list.append({QUuid::createUuid(), QDateTime::currentDateTime().addSecs(-600 * i), providers[i % 4],
                     i % 2 ? QStringLiteral("reply") : QStringLiteral("rewrite"),
                     QStringLiteral("Reply to «email» about the <b>quarterly</b> figures, keep it short and friendly ")
                         .repeated(i == 0 ? 4 : 1),
                     QStringLiteral("Thanks for the figures. ").repeated(12), 420 + i, 96}) ;
    log.setEntries(list);
    // Reached through the property by name, as the view does it; a missing property or another
    // type ends in null and stops the test below.
    auto* logSection = qobject_cast<RequestLogSection*>(pane.property("requestLog").value<QObject*>());
    ASSERT_NE(logSection, nullptr);
    // The toggle is looked up anew on each turn, since it may not exist yet when the entries have
    // just been set.
    EXPECT_TRUE(quorvane::testing::spinUntil([&] {
        QCoreApplication::processEvents();
        return findDeep(root, QStringLiteral("requestsToggle")) && findDeep(root, QStringLiteral("requestsToggle"))->isVisible();
    }));
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-log-collapsed.png"))));
    logSection->toggleExpanded();
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-log-expanded.png"))));
    logSection->select(0);
    QQuickItem* logItem = findDeep(root, QStringLiteral("requestLogSection"));
    ASSERT_NE(logItem, nullptr);
    // The sheet is a popup, not an item among the visual children, so it is found through the
    // object tree with findChild and not with findDeep.
    QObject* sheet = logItem->findChild<QObject*>(QStringLiteral("requestDetailSheet"));
    ASSERT_NE(sheet, nullptr);
    // A popup reports opened once its opening transition is over; measuring or taking the picture
    // earlier could catch it halfway.
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_GE(sheet->property("width").toDouble(), 540);
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-request-detail.png"))));
    // Closes from the view's side, to check that the sheet's closing clears the selection in the
    // model.
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_TRUE(quorvane::testing::spinUntil([&] { return !logSection->hasSelection(); }));

    // The telemetry audit.
    pane.telemetry().setShowAudit(true);
    QObject* auditSheet = findDeep(root, QStringLiteral("telemetrySection"))->findChild<QObject*>(QStringLiteral("telemetryAuditSheet"));
    ASSERT_NE(auditSheet, nullptr);
    ASSERT_TRUE(quorvane::testing::spinUntil([&] { return auditSheet->property("opened").toBool(); }));
    EXPECT_GE(auditSheet->property("height").toDouble(), 420);
    const QVariantList auditRows = pane.telemetry().auditRows();
    ASSERT_EQ(auditRows.size(), 3);
    // Newest first: the two waiting show the clock's text, the accepted one its time.
    EXPECT_EQ(auditRows[0].toMap().value(QStringLiteral("hover")).toString(), tr("telemetry.audit_never_flushed"));
    // Row 2 is the event made at i == 0, the one with a sending time 30 seconds after its own.
    EXPECT_TRUE(auditRows[2].toMap().value(QStringLiteral("sent")).toBool());
    EXPECT_EQ(auditRows[2].toMap().value(QStringLiteral("hover")).toString(),
              QLocale().toString(sent.addSecs(30), QLocale::ShortFormat));
    // The rows are visual items again, so findDeep can search them once it starts from the popup's
    // content item.
    QQuickItem* auditContent = auditSheet->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(auditContent, nullptr);
    // The list may create its rows after the sheet has opened, hence the wait. Once the accepted
    // row's mark is there, the waiting rows' mark is checked directly.
    EXPECT_TRUE(quorvane::testing::spinUntil([&] { return findDeep(auditContent, QStringLiteral("sentMark")) != nullptr; }));
    EXPECT_NE(findDeep(auditContent, QStringLiteral("unsentMark")), nullptr);
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-telemetry-audit.png"))));
    QMetaObject::invokeMethod(auditSheet, "close");
    EXPECT_TRUE(quorvane::testing::spinUntil([&] { return !pane.telemetry().showAudit(); }));

    // The usage group, open with the privacy group closed.
    model.setExpanded(QStringLiteral("privacy"), false);
    model.setExpanded(QStringLiteral("usage"), true);
    QQuickItem* todayBlock = findDeep(root, QStringLiteral("usage_today"));
    ASSERT_NE(todayBlock, nullptr);
    QQuickItem* cost = findDeep(todayBlock, QStringLiteral("figure_cost"));
    ASSERT_NE(cost, nullptr);
    // The usage figures have three decimals, so the 1.5 reads $1.500 here, while the strip above
    // formats the same sum with currency().
    EXPECT_EQ(cost->property("text").toString(), QStringLiteral("$1.500"));
    EXPECT_TRUE(harness.grabToPng(quorvane::testing::artifactPath(QStringLiteral("privacy-usage.png"))));
    // Taken last, so a QML warning from any of the states shown above fails the test.
    const QStringList warnings = harness.takeWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

} // namespace
