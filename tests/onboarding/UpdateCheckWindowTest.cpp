// The update check window over a scripted updater: its six states, what each shows and
// offers, and a picture of each (artifacts/update-check-<state>.png).
#include "onboarding/UpdateCheckModel.h"
#include "onboarding/UpdateCheckWindow.h"

#include "Artifacts.h"
#include "MainThreadProbe.h"
#include "support/QtPrinters.h"
#include "foundation/Localization.h"
#include "platform/filerevealer/FileRevealer.h"
#include "platform/updater/ScriptedUpdater.h"
#include "WarningRecorder.h"

#include <QQuickItem>
#include <QtQml/QQmlProperty>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// Runs a real UpdateCheckWindow and its model over a ScriptedUpdater: a test scripts the updater,
// calls the model's actions and reads the outcome from the model and the window's items. The
// update made here supplies the version, build, notes address and size that the window then shows.
// With the hold flags set, a check or download stops halfway so that the passing state can be
// looked at, and release() lets it go on; without them the final state is there as soon as the
// action returns. Opened addresses and revealed paths are only recorded, in opened and revealer.
UpdateItem offered()
{
    UpdateItem item;
    item.title = QStringLiteral("Quorvane 1.2");
    item.build = 120;
    item.buildString = QStringLiteral("120");
    item.shortVersion = QStringLiteral("1.2");
    item.releaseNotes = QUrl(QStringLiteral("https://quorvane.app/notes/1.2"));
    item.enclosure.url = QUrl(QStringLiteral("https://updates.quorvane.app/Quorvane-1.2.tar.gz"));
    item.enclosure.length = 48 * 1024 * 1024;
    item.enclosure.signature = QByteArray(64, 's');
    return item;
}

class UpdateCheckWindowTest : public ::testing::Test {
protected:
    // First, so that it outlives everything the test makes.
    test::WarningRecorder recorder;

    UpdateCheckWindowTest()
    {
        // Comes before the window is made, since the tests compare the translated texts.
        installTranslations();
        auto model = std::make_unique<UpdateCheckModel>([this]() -> Updater& { return updater; }, revealer,
                                                        [this](const QUrl& url) { opened.append(url); });
        window = std::make_unique<UpdateCheckWindow>(std::move(model));
        window->show();
    }
    ~UpdateCheckWindowTest() override
    {
        // The model refers to updater, revealer and opened, so the window goes while they still
        // exist.
        window.reset();
    }

    UpdateCheckModel& model() { return window->viewModel(); }
    // Lets the held check or download go on, and waits until the state moves.
    void release()
    {
        // Read before the release, so a change made inside updater.release() itself also counts.
        // The loop stops at the first different state; with nothing held, the state never moves
        // and the expectation fails after 5 s.
        const QString before = model().stateName();
        updater.release();
        EXPECT_TRUE(test::runEventLoopUntil([&] { return model().stateName() != before; }, 5s));
    }
    // The name must exist in the window: findChild() gives null for an unknown one, and the
    // helpers below use the result unchecked.
    QQuickItem* item(const char* name) { return window->rootObject()->findChild<QQuickItem*>(QLatin1String(name)); }
    QString text(const char* name) { return item(name)->property("text").toString(); }
    // The objectNames of the buttons shown now, left to right.
    QStringList buttons()
    {
        QStringList shown;
        // The result follows this list and not the positions on screen, so expected lists must
        // keep the same order, and a new button is seen only once it is named here. isVisible() is
        // also false when a parent item is hidden.
        for (const char* name : {"showInFolder", "checkAgain", "later", "download", "close"}) {
            if (item(name)->isVisible())
                shown.append(QLatin1String(name));
        }
        return shown;
    }
    void picture(const QString& state)
    {
        // Lets queued changes reach the items before the window is grabbed.
        QCoreApplication::processEvents();
        const QImage image = window->grabWindow();
        EXPECT_FALSE(image.isNull());
        image.save(quorvane::testing::artifactPath(QStringLiteral("update-check-%1.png").arg(state)));
    }

    ScriptedUpdater updater;
    RecordingFileRevealer revealer;
    QList<QUrl> opened;
    std::unique_ptr<UpdateCheckWindow> window;
};

TEST_F(UpdateCheckWindowTest, WalksFromCheckingToAVerifiedDownload)
{
    updater.offer = offered();
    // Both holds are set before the first action; otherwise checking and downloading would be over
    // before the test could look at them.
    updater.holdChecks = true;
    updater.holdDownloads = true;
    updater.downloadedPath = QStringLiteral("/home/user/Downloads/Quorvane-1.2.tar.gz");

    model().checkNow();
    EXPECT_EQ(model().stateName(), QStringLiteral("checking"));
    EXPECT_TRUE(item("busy")->isVisible());
    EXPECT_EQ(text("title"), QStringLiteral("Checking for updates…"));
    picture(QStringLiteral("checking"));

    release();
    EXPECT_EQ(model().stateName(), QStringLiteral("available"));
    EXPECT_EQ(text("title"), QStringLiteral("Quorvane 1.2 is available"));
    EXPECT_TRUE(text("message").contains(QStringLiteral("build 120")));
    EXPECT_TRUE(item("releaseNotes")->isVisible());
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("later"), QStringLiteral("download")}));
    model().openReleaseNotes();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://quorvane.app/notes/1.2"))});
    picture(QStringLiteral("available"));

    model().download();
    EXPECT_EQ(model().stateName(), QStringLiteral("downloading"));
    EXPECT_TRUE(item("progress")->isVisible());
    // The held download stands at half: 0.5 of 48 * 1024 * 1024 bytes is 25165824, shown as 24.00
    // MiB.
    EXPECT_DOUBLE_EQ(model().progress(), 0.5);
    EXPECT_EQ(text("progressText"), QStringLiteral("24.00 MiB of 48.00 MiB"));
    // The button is looked up by its enabled property, since during a download it cannot be used
    // to close the window.
    EXPECT_FALSE(item("close")->property("enabled").toBool());
    picture(QStringLiteral("downloading"));

    release();
    EXPECT_EQ(model().stateName(), QStringLiteral("verified"));
    EXPECT_TRUE(text("message").contains(updater.downloadedPath));
    EXPECT_EQ(buttons(), (QStringList{QStringLiteral("showInFolder"), QStringLiteral("close")}));
    model().showInFolder();
    // The path scripted at the start comes back unchanged, in the message and in the call to the
    // revealer.
    EXPECT_EQ(revealer.revealed, QStringList{updater.downloadedPath});
    picture(QStringLiteral("verified"));
}

TEST_F(UpdateCheckWindowTest, SaysUpToDateOrWhyItFailed)
{
    const struct {
        const char* state;
        std::optional<UpdaterError> failure;
        QString title;
        // A failed check shows the error's own message, while notOffered replaces it with the
        // window's own text.
        QString message;
        QStringList buttons;
    } cases[] = {
        {"upToDate", std::nullopt, QStringLiteral("You’re up to date"),
         QStringLiteral("You are running the newest build of Quorvane."), {QStringLiteral("close")}},
        {"failed",
         UpdaterError(UpdaterError::feedSignature, QStringLiteral("The update feed's signature does not hold. <b>x</b>")),
         QStringLiteral("The update check failed"), QStringLiteral("The update feed's signature does not hold. <b>x</b>"),
         {QStringLiteral("checkAgain"), QStringLiteral("close")}},
        // A build without an update key: a plain state, nothing to try again.
        {"notOffered", UpdaterError(UpdaterError::unavailable, QStringLiteral("Updates are unavailable in this build.")),
         QStringLiteral("This build does not offer updates"),
         QStringLiteral("This copy of Quorvane was built without an update source. Updates come from wherever you "
                        "installed it."),
         {QStringLiteral("close")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // One window passes through all the rows, so each state must also replace the texts and
        // buttons of the one before. With no failure and no offer set, the check ends as upToDate.
        updater.checkFailure = c.failure;
        model().checkNow();
        EXPECT_EQ(model().stateName(), QLatin1String(c.state));
        EXPECT_EQ(text("title"), c.title);
        EXPECT_EQ(text("message"), c.message);
        // The failed row carries <b>x</b>: with plain text the tags appear as characters and are
        // not taken as markup.
        EXPECT_EQ(item("message")->property("textFormat").toInt(), int(Qt::PlainText)) << "outside text stays plain";
        EXPECT_EQ(buttons(), c.buttons);
        picture(QLatin1String(c.state));
    }
}

TEST_F(UpdateCheckWindowTest, AFailedDownloadShowsItsReasonAndLaterClosesTheWindow)
{
    updater.offer = offered();
    model().checkNow();
    ASSERT_EQ(model().stateName(), QStringLiteral("available"));
    model().later();
    EXPECT_FALSE(window->isVisible());
    // later() only hides the window. The model keeps the offer, so the download below starts
    // without a second check.
    window->show();
    updater.downloadFailure = UpdaterError(UpdaterError::archiveSignatureInvalid, QStringLiteral("Signature does not hold."));
    model().download();
    EXPECT_EQ(model().stateName(), QStringLiteral("failed"));
    EXPECT_EQ(text("message"), QStringLiteral("Signature does not hold."));
    // No file was verified, so the call must reveal nothing.
    model().showInFolder();
    EXPECT_TRUE(revealer.revealed.isEmpty());
}

} // namespace
