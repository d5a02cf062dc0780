#pragma once

// What the voice studio tests share: the real voice preferences store in a temporary folder,
// a learning status of the test's own, an account list the test sets, and a sample loader and
// preview generator whose answers the test gives (or withholds) call by call.

#include "support/TempDir.h"

#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "style/StyleIndexerStatus.h"
#include "style/VoicePreferences.h"
#include "ui/TovrelDesign.h"
#include "workspace/VoiceStudioViewModel.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class QQuickItem;

namespace quorvane::test {

// The first item named `objectName` in the visual tree under `root`, delegates included.
QQuickItem* findVisual(QQuickItem* root, const QString& objectName);

// One call of a controllable collaborator, answered when the test says so.
template <typename T>
struct PendingCall {
    QString account;
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();

    void answer(T value) const
    {
        promise->addResult(std::move(value));
        promise->finish();
    }
    void fail(std::exception_ptr error) const
    {
        promise->setException(error);
        promise->finish();
    }
};

// Public throughout: the edge tables drive it from their rows.
class VoiceStudioFixture : public TempDirTest {
public:
    using TempDirTest::temp;

    using Model = VoiceStudioViewModel;
    using Option = VoiceStudioViewModel::AccountOption;
    using Sample = VoiceStudioViewModel::Sample;

    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        registerDesignModule();
        openStore();
    }
    void TearDown() override
    {
        model.reset();
        // Withheld answers end so their awaiting tasks finish.
        for (auto& load : loads)
            if (!load.promise->future().isFinished())
                load.answer({});
        for (auto& preview : previews)
            if (!preview.promise->future().isFinished())
                preview.answer({});
        settle();
        store.reset();
        TempDirTest::TearDown();
    }

    void openStore(const QString& path = {})
    {
        store = std::make_unique<VoicePreferencesStore>(path.isEmpty() ? temp.file(QStringLiteral("voice_preferences.json"))
                                                                       : path);
    }

    Model::Collaborators collaborators()
    {
        Model::Collaborators c;
        c.accounts = [this] { return accounts; };
        c.samples = [this](QString account) -> QCoro::Task<QList<Sample>> {
            PendingCall<QList<Sample>> call{account};
            call.promise->start();
            loads.append(call);
            if (autoAnswer.contains(account))
                call.answer(autoAnswer.value(account));
            QFuture<QList<Sample>> future = call.promise->future();
            co_await future;
            co_return future.result();
        };
        c.preview = [this](QString account, std::optional<QString> name,
                           CancellationToken token) -> QCoro::Task<QString> {
            PendingCall<QString> call{account};
            call.promise->start();
            previewNames.append(name.value_or(QStringLiteral("<none>")));
            previewTokens.append(token);
            previews.append(call);
            QFuture<QString> future = call.promise->future();
            co_await future;
            co_return future.result(); // rethrows a failure
        };
        return c;
    }

    Model& make()
    {
        model = std::make_unique<Model>(*store, collaborators(), Model::Environment{&status, nullptr});
        settle();
        return *model;
    }

    // Runs queued calls and finished awaits.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents();
        }
    }
    // Answers the newest load for `account` and lets the model take it.
    void answerLoad(qsizetype index, const QList<Sample>& samples)
    {
        loads[index].answer(samples);
        settle();
    }

    static Sample sample(const QString& id, const QString& snippet = QStringLiteral("Thanks, that works for me."),
                         qint64 words = 5)
    {
        return {id, QStringLiteral("Tue, 4 Mar 2025 10:12:00 +0000"), words, snippet};
    }
    static QList<Sample> samples(std::initializer_list<const char*> ids)
    {
        QList<Sample> list;
        for (const char* id : ids)
            list.append(sample(QString::fromLatin1(id)));
        return list;
    }
    QList<Sample> shownSamples() const { return model->samples(); }
    // Counts the store's change notices from now on.
    void countNotices()
    {
        noticeObserver = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(VoicePreferencesStore::changedNotification), nullptr,
            NotificationDelivery::PostingThread, [count = noticeCount](const Notification&) { ++*count; });
    }
    int notices() const { return *noticeCount; }
    VoiceAccountPreferences stored(const QString& account) const { return store->preferences(account); }

    std::unique_ptr<VoicePreferencesStore> store;
    StyleIndexerStatus status;
    QList<Option> accounts;
    QHash<QString, QList<Sample>> autoAnswer; // accounts whose loads answer at once
    QList<PendingCall<QList<Sample>>> loads;
    QList<PendingCall<QString>> previews;
    QStringList previewNames;
    QList<CancellationToken> previewTokens;
    std::unique_ptr<Model> model;
    std::shared_ptr<int> noticeCount = std::make_shared<int>(0);
    NotificationObserver noticeObserver;
};

// One row of an edge table: a fixture of its own, set up and torn down around the row.
struct VoiceStudioRow final : VoiceStudioFixture {
    void TestBody() override {}
};

} // namespace quorvane::test
