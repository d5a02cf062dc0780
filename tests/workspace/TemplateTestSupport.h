#pragma once

// What the template tests share: the store on a temporary folder with a scheduler whose time
// moves only when told, a writer that counts and can fail, and a mover that can refuse.

#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/Localization.h"
#include "workspace/TemplateStore.h"

#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quorvane::test {

// Delayed steps that run when the test moves the time past them, unless their handle went.
class FakeSaveScheduler {
public:
    TemplateStore::SaveScheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, QObject* parent, std::function<void()> step) -> QObject* {
            auto* handle = new QObject(parent);
            m_entries.push_back({QPointer<QObject>(handle), m_now + delay, std::move(step)});
            return handle;
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        for (;;) {
            auto next = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->handle && it->due <= until && (next == m_entries.end() || it->due < next->due))
                    next = it;
            }
            if (next == m_entries.end())
                break;
            m_now = next->due;
            std::function<void()> step = std::move(next->step);
            m_entries.erase(next);
            step();
        }
        m_now = until;
    }
    std::chrono::milliseconds now() const { return m_now; }

private:
    struct Entry {
        QPointer<QObject> handle;
        std::chrono::milliseconds due;
        std::function<void()> step;
    };
    std::chrono::milliseconds m_now{0};
    std::vector<Entry> m_entries;
};

// One temporary data folder with its store, scheduler, writer and mover.
struct TemplateWorld {
    TemplateWorld() { installTranslations(); }

    QString dataFolder() const { return dir.file(QStringLiteral("Quorvane")); }
    QString filePath() const { return dir.file(QStringLiteral("Quorvane/templates.json")); }
    QByteArray fileBytes() const { return dir.read(QStringLiteral("Quorvane/templates.json")); }

    TemplateStore::Environment environment()
    {
        TemplateStore::Environment env;
        env.dataFolder = dataFolder();
        env.scheduler = scheduler.scheduler();
        env.atomicWrite = [this](const QByteArray& bytes, const QString& path) {
            if (failWrites)
                throw std::runtime_error("cannot write: No space left on device");
            writeFileAtomically(path, bytes);
            ++writes;
        };
        if (refuseMove)
            env.mover = [](const QString&, const QString&) { return false; };
        return env;
    }
    TemplateStore& open()
    {
        store = std::make_unique<TemplateStore>(environment());
        store->waitForWrites();
        return *store;
    }
    // The writes so far, once those under way have ended.
    int settledWrites()
    {
        store->waitForWrites();
        return writes;
    }

    TempDir dir;
    FakeSaveScheduler scheduler;
    std::atomic<int> writes{0};
    std::atomic<bool> failWrites{false};
    bool refuseMove = false;
    std::unique_ptr<TemplateStore> store;
};

inline const QUuid idA = QUuid::fromString(QLatin1String("{0a0a0a0a-0000-4000-8000-00000000000a}"));
inline const QUuid idB = QUuid::fromString(QLatin1String("{0b0b0b0b-0000-4000-8000-00000000000b}"));
inline const QUuid idC = QUuid::fromString(QLatin1String("{0c0c0c0c-0000-4000-8000-00000000000c}"));

inline EmailTemplate makeEmailTemplate(const QUuid& id, const QString& name, const QString& body,
                                       std::optional<int> slot = std::nullopt, const QString& notes = {})
{
    return {id, name, body, notes, slot};
}

} // namespace quorvane::test
