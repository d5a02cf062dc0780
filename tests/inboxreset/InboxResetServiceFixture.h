/*
 * Sets up each service test with a temporary folder, translations and a service, and drops that
 * service before the folder is cleaned up. Tests script the fake backend, plant or read the
 * journal directly, and call make() again to start a service from a planted journal.
 */
#pragma once

// An Inbox Reset service over the scriptable backend and a journal in the test's folder,
// with a writer the test can make fail from a given write on.

#include "InboxResetTestSupport.h"

#include "inboxreset/FakeInboxResetBackend.h"
#include "inboxreset/InboxResetService.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace quorvane::test {

class InboxResetServiceTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        service = make();
    }
    void TearDown() override
    {
        service.reset();
        TempDirTest::TearDown();
    }

    QString path() const { return temp.file(QStringLiteral("data/Quorvane/inbox_reset_intents.json")); }

    std::unique_ptr<InboxResetService> make()
    {
        InboxResetService::Options options;
        options.journalPath = path();
        options.clock = clock;
        // Failed attempts count too: with failFromWrite at 2, write 1 succeeds and each later one
        // throws before reaching the file. The lambda holds this, so a service must not outlive
        // the fixture.
        options.journalWriter = [this](const QByteArray& bytes, const QString& target) {
            const int n = ++writes;
            if (failFromWrite > 0 && n >= failFromWrite)
                throw FileError(target, 28, QStringLiteral("injected"));
            InboxResetJournal::liveJournalWriter()(bytes, target);
        };
        return std::make_unique<InboxResetService>(fake->backend(), options);
    }

    // Bypasses the counting writer, so planting a journal neither raises writes nor fails.
    void writeJournal(const QList<InboxResetPendingIntent>& intents) const
    {
        InboxResetJournal::liveJournalWriter()(InboxResetJournal::encode(intents), path());
    }
    QList<InboxResetPendingIntent> journalOnDisk() const
    {
        return InboxResetJournal::load(path(), FileSystem::real()).intents;
    }

    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 250), Qt::UTC));
    std::shared_ptr<FakeInboxResetBackend> fake = std::make_shared<FakeInboxResetBackend>();
    // Atomic because the writer may run on another thread than the test.
    std::atomic<int> writes{0};
    std::atomic<int> failFromWrite{0}; // 0: never
    std::unique_ptr<InboxResetService> service;
};

} // namespace quorvane::test
