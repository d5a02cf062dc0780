// The host's privacy settings window: the programs that asked, and the user's switches.
#include "mailhost/core/ConsentStore.h"
#include "mailhost/core/SampleMailbox.h"
#include "mailhost/ui/Host.h"
#include "mailhost/ui/PrivacySettingsWindow.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane::mailhost;

namespace {

// Renders each entry as its text plus the switch's state, so a whole pane compares as one list. A
// partly checked item would read as off.
QStringList rows(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? QStringLiteral(" on") : QStringLiteral(" off"));
    return out;
}

TEST(PrivacySettings, ListsTheProgramsThatAskedAndTheUsersSwitchesDecide)
{
    QTemporaryDir dir;
    HostConfig config;
    ASSERT_TRUE(writeSampleMailbox(dir.path() + QStringLiteral("/mail"), &config, nullptr));
    Host host(config, dir.path() + QStringLiteral("/data"));
    ConsentStore* store = host.consent();
    // Decisions are stored before the window exists, so its first listing has to come from the
    // store.
    store->setDecision(ConsentStore::kAutomation, QStringLiteral("/usr/bin/quorvane"), true);
    store->setDecision(ConsentStore::kAutomation, QStringLiteral("/opt/other/tool"), false);
    store->setDecision(ConsentStore::kAccessibility, QStringLiteral("/usr/bin/quorvane"), false);

    PrivacySettingsWindow* window = host.showPrivacySettings(ConsentStore::kAccessibility);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentPane(), ConsentStore::kAccessibility);
    // "tool" comes first although it was stored second and sorts after "quorvane" by name: the
    // order matches the full paths, /opt before /usr. The row shows the last part of the path and
    // the tooltip the whole.
    EXPECT_EQ(rows(window->list(ConsentStore::kAutomation)),
              (QStringList{QStringLiteral("tool off"), QStringLiteral("quorvane on")}));
    EXPECT_EQ(rows(window->list(ConsentStore::kAccessibility)), QStringList{QStringLiteral("quorvane off")});
    EXPECT_EQ(window->list(ConsentStore::kAutomation)->item(1)->toolTip(), QStringLiteral("/usr/bin/quorvane"));

    // The user switches accessibility on.
    window->list(ConsentStore::kAccessibility)->item(0)->setCheckState(Qt::Checked);
    // Ticking the item is enough: the store holds the decision without any further confirmation.
    EXPECT_EQ(store->decision(ConsentStore::kAccessibility, QStringLiteral("/usr/bin/quorvane")), ConsentDecision::Granted);

    // A reset elsewhere shows at once; opening again reuses the window on the other pane.
    store->reset(ConsentStore::kAutomation);
    // Lets queued updates run before the list is read again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows(window->list(ConsentStore::kAutomation)).isEmpty());
    // Compares pointers, so a second window would fail here even if it looked the same.
    EXPECT_EQ(host.showPrivacySettings(ConsentStore::kAutomation), window);
    EXPECT_EQ(window->currentPane(), ConsentStore::kAutomation);
}

} // namespace
