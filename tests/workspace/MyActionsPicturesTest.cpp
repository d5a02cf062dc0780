// Pictures of the My Actions page with the templates a user keeps, left in the test artifacts
// for people to look at; every state must load without a warning.
#include "MyActionsTestSupport.h"
#include "QmlHarness.h"
#include "support/Artifacts.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

// Saves pictures of the page in several states: an unavailable shortcut, the banners, no
// selection, a blank template and a narrow window. Each test prepares the store through the world
// and passes picture() a function that brings the loaded page into its state. The picture is then
// taken, checked for size and saved as an artifact, and a QML warning fails the test. The looks
// are left to people, as no picture is compared with a reference.
const QUuid idDeck = QUuid::fromString(QLatin1String("{0d0d0d0d-0000-4000-8000-00000000000d}"));
const QUuid idInvoice = QUuid::fromString(QLatin1String("{0e0e0e0e-0000-4000-8000-00000000000e}"));

QList<EmailTemplate> fiveTemplates()
{
    // The slots in use are 1, 3 and 5, and two templates have none, so the list shows rows with
    // and without a shortcut. The invoice body has a paragraph break and a note.
    return {
        makeEmailTemplate(idA, QStringLiteral("Politely decline"),
                          QStringLiteral("Write a short, friendly reply that declines the invitation, thanks them for "
                                         "thinking of me and suggests we stay in touch for next quarter."),
                          1, QStringLiteral("Conference and panel invitations.")),
        makeEmailTemplate(idB, QStringLiteral("Suggest a call"),
                          QStringLiteral("Reply that this is easier to sort out on a 20-minute call and offer Tuesday "
                                         "or Thursday afternoon."),
                          3),
        makeEmailTemplate(idC, QStringLiteral("Acknowledge and follow up"),
                          QStringLiteral("Confirm I got the message and will send a full answer by Friday.")),
        makeEmailTemplate(idInvoice, QStringLiteral("Ask for the invoice number"),
                          QStringLiteral("Ask politely for the invoice number and the purchase order it belongs to, "
                                         "so accounts can match the payment.\n\nKeep it to two sentences."),
                          5, QStringLiteral("Tailspin accounts always forget the PO.")),
        makeEmailTemplate(idDeck, QStringLiteral("Share the quarterly deck"),
                          QStringLiteral("Reply with a short note that the Q3 deck is attached and point to the "
                                         "hiring and budget slides.")),
    };
}

class MyActionsPicturesTest : public ::testing::Test {
protected:
    void picture(const QString& name, const std::function<void()>& arrange, QSize size = {760, 560})
    {
        QmlHarness harness;
        harness.view().setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        ASSERT_TRUE(harness.load(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/MyActionsPage.qml")), size));
        ASSERT_TRUE(root.page);
        // Runs after loading because the functions use root.page, which the line above requires to
        // exist.
        arrange();
        // Wrapped texts settle their height over a frame or two.
        QTest::qWait(50);
        const QImage image = harness.grab();
        // The image is measured in device pixels: at a ratio of 2, a 760 by 560 view gives 1520 by
        // 1120.
        EXPECT_EQ(image.size(), size * harness.view().devicePixelRatio());
        EXPECT_TRUE(image.save(testing::artifactPath(name)));
        EXPECT_TRUE(harness.takeWarnings().isEmpty());
    }
    void openFive()
    {
        // The file must be written before the store opens and reads it.
        w.dir.write(QStringLiteral("Quorvane/templates.json"), encodeTemplates(fiveTemplates()));
        w.open();
    }

    MyActionsWorld w;
    MyActionsRoot root{[this] { return w.pageEnvironment(); }};
};

TEST_F(MyActionsPicturesTest, FiveTemplatesWithAnUnavailableShortcut)
{
    openFive();
    // Slot 5 belongs to the invoice template, the one selected, so its editor shows the warning.
    w.unavailable = {5};
    picture(QStringLiteral("my-actions-templates.png"), [&] { root.page->select(idInvoice); });
}

TEST_F(MyActionsPicturesTest, RecoveredUndoAndSaveFailure)
{
    // The JSON breaks off, so the store recovers with templates of its own; the steps below need
    // at least two of them.
    w.dir.write(QStringLiteral("Quorvane/templates.json"), "[{\"id\": \"broken\"");
    w.open();
    picture(QStringLiteral("my-actions-banners.png"), [&] {
        const QList<EmailTemplate> defaults = w.store->templates();
        root.page->select(defaults.at(1).id);
        root.page->requestDelete();
        // Runs the delete question, so the undo banner is there before the next steps.
        QCoreApplication::processEvents();
        // Set after the deletion, so the failure comes from the shortcut change below. That
        // failure shows only with a selection, hence the select() in between.
        w.failWrites = true;
        root.page->select(defaults.at(0).id);
        w.store->assignShortcut(2, defaults.at(0).id);
        w.store->waitForWrites();
    });
}

TEST_F(MyActionsPicturesTest, NothingSelected)
{
    openFive();
    picture(QStringLiteral("my-actions-empty.png"), [] {});
}

TEST_F(MyActionsPicturesTest, NewTemplateWithABlankBody)
{
    openFive();
    picture(QStringLiteral("my-actions-blank.png"), [&] { root.page->addTemplate(); });
}

TEST_F(MyActionsPicturesTest, Narrow)
{
    openFive();
    w.unavailable = {5};
    // Same state as the first picture, but 200 pixels narrower and 60 taller, to show how the long
    // texts wrap.
    picture(QStringLiteral("my-actions-narrow.png"), [&] { root.page->select(idInvoice); }, {560, 620});
}

} // namespace
} // namespace quorvane::test
