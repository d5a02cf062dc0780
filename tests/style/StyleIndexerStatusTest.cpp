/*
 * Checks that a fresh indexing status starts out empty, that each of its properties signals a
 * change exactly once, and that a posted status and a typed error arrive with the right text. The
 * property test walks the Qt meta-object, so a property added to the class is covered once it has
 * a value in the table. The posting and error tests work without a status object.
 */
#include "style/StyleIndexerStatus.h"

#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "style/StyleIndexer.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

namespace quorvane {
namespace {

TEST(StyleIndexerStatus, StartsEmptyGrayAndIdle)
{
    const StyleIndexerStatus status;
    EXPECT_EQ(status.statusText(), QString());
    EXPECT_EQ(status.statusColor(), StyleIndexerStatus::StatusColor::gray);
    EXPECT_EQ(status.progressCurrent(), 0);
    EXPECT_EQ(status.progressTotal(), 0);
    EXPECT_FALSE(status.lastIndexedAt().isValid());
    EXPECT_EQ(status.lastError(), std::nullopt);
    EXPECT_EQ(status.latestSampleSentence(), QString());
    EXPECT_EQ(status.version(), 0);
    EXPECT_FALSE(status.isRunning());
}

// Every property notifies views once per real change, and not for a write of the same value.
TEST(StyleIndexerStatus, EveryPropertyNotifiesItsChange)
{
    StyleIndexerStatus status;
    // One value per property in declaration order, because the loop picks them by index. Each
    // differs from the property's starting value, since an equal write would send no signal. The
    // empty entry holds the place of the property that has no writer.
    const QVariant values[] = {QStringLiteral("text"),
                               QVariant::fromValue(StyleIndexerStatus::StatusColor::green),
                               3,
                               9,
                               QDateTime::fromSecsSinceEpoch(5, Qt::UTC),
                               QVariant(),
                               QStringLiteral("Thanks, see you then."),
                               1,
                               true};
    const QMetaObject* meta = status.metaObject();
    // Counting from the offset leaves out what QObject itself declares, such as objectName. The
    // check has to be fatal, or an extra property would index past the table.
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), int(std::size(values)));
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        SCOPED_TRACE(property.name());
        ASSERT_TRUE(property.hasNotifySignal());
        QSignalSpy spy(&status, property.notifySignal());
        if (!property.isWritable()) {
            status.setLastError(QStringLiteral("failed"));
            status.setLastError(QStringLiteral("failed"));
            EXPECT_EQ(property.read(&status).toString(), QStringLiteral("failed"));
        } else {
            const QVariant value = values[i - meta->propertyOffset()];
            ASSERT_TRUE(property.write(&status, value));
            ASSERT_TRUE(property.write(&status, value));
            EXPECT_EQ(property.read(&status), value);
        }
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST(StyleIndexerStatus, PostCarriesStatusAndColor)
{
    QList<QVariantMap> seen;
    // Delivery on the posting thread fills the list before post returns, so no event loop has to
    // run.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("styleIndexerStatus"), nullptr, NotificationDelivery::PostingThread,
        [&](const Notification& n) { seen << n.userInfo; });
    StyleIndexer::post(QStringLiteral("Learning"), QStringLiteral("yellow"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], (QVariantMap{{QStringLiteral("status"), QStringLiteral("Learning")},
                                    {QStringLiteral("color"), QStringLiteral("yellow")}}));
}

TEST(StyleIndexError, DescribedByItsText)
{
    installTranslations();
    const StyleIndexError error(StyleIndexError::Code::emptyFetchPreserved);
    EXPECT_EQ(error.description(), quorvane::tr("style.error.empty_fetch_preserved"));
    // Two bare keys would also satisfy the comparison above; this shows that a translation was
    // found.
    EXPECT_NE(error.description(), QStringLiteral("style.error.empty_fetch_preserved"));
    EXPECT_EQ(QString::fromStdString(error.what()), error.description());
}

} // namespace
} // namespace quorvane
