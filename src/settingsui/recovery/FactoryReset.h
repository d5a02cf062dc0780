#pragma once

// The factory reset: returns the application to the state of a first launch, in a fixed
// order. The learned style is wiped first (refused while a re-index runs, and then nothing
// else is touched); the template, activity and follow-up stores go write-blocked and empty;
// usage, the request log, telemetry and the time saved are cleared; every key of the defaults
// store and of the suite shared with the compose plug-in is removed (the suite's file too);
// then every item of the data folder except the Inbox Reset intent journal is deleted and
// the result verified. The keyring's API keys and the logs are left alone.
//
// Nothing outside the data folder is ever deleted: symbolic links are removed as links and
// never followed, and every removal is made relative to an open folder, so a folder swapped
// for a link meanwhile is not entered.
//
// Threads: the style wipe, then the defaults store (stopped and emptied in one step, so no
// settings write lands in the folder being wiped), every other store writer (flushed, then
// stopped until the relaunch), the shared suite and the folder work
// (count, delete, verify) run on pool threads and are awaited; the other store operations
// run on the main thread, where the stores live.


#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace quorvane {

class DefaultsStore;
class SharedSuite;

// The stores' own operations, in the order the reset calls them.
class FactoryResetStores {
public:
    virtual ~FactoryResetStores() = default;

    // Runs on a pool thread. Throws the style wipe's error (re-indexing, or a file that could
    // not be removed).
    virtual void wipeLocalIndex() = 0;
    // The rest run on the main thread, but for clearCosts and resetTimeSaved, which wait for
    // their files and run on a pool thread.
    virtual void prepareTemplates() = 0;
    virtual void prepareActivityHistory() = 0;
    virtual void prepareFollowUps() = 0;
    virtual void clearCosts() = 0;
    // Empties the request log and saves it.
    virtual void clearRequestLog() = 0;
    virtual void stopTelemetry() = 0;
    virtual void resetTimeSaved() = 0;

    // The process's stores: style, records, and the two store operations of the areas above
    // this one, handed in by the application.
    static std::shared_ptr<FactoryResetStores> system(std::function<void()> prepareTemplates,
                                                      std::function<void()> prepareFollowUps);

    // The application installs system(...) at start-up; null while none is.
    static std::shared_ptr<FactoryResetStores> installed();
    static void install(std::shared_ptr<FactoryResetStores> stores);
};

// The reset's own failure when something is left behind and no earlier error says why.
class FactoryResetError : public std::runtime_error {
public:
    FactoryResetError();
};

struct FactoryResetProgress {
    // Items found in the data folder so far (the journal not counted).
    qint64 counted = 0;
    // Items deleted so far.
    qint64 removed = 0;
    // False once counting is over and deletion began.
    bool counting = true;

    bool operator==(const FactoryResetProgress&) const = default;
};

class FactoryReset {
public:
    FactoryReset() = delete;

    // Never deleted, never counted: compared with the last component of each item's path.
    static inline const QSet<QString> preservedFileNames{QStringLiteral("inbox_reset_intents.json")};
    static constexpr std::chrono::milliseconds progressInterval{50};

    // Removes one entry of an open folder, as unlinkat(2) does (0, or -1 with errno set).
    using Unlinker = std::function<int(int folderFd, const char* name, int flags)>;

    struct Environment {
        // The folder the reset empties.
        QString dataDirectory;
        DefaultsStore* defaults = nullptr;
        // Opens a new connection to the shared suite, on the calling thread (any thread).
        std::function<std::unique_ptr<SharedSuite>()> openSuite;
        // The suite's file, removed after its keys; empty for a suite without one.
        QString suiteFile;
        std::shared_ptr<FactoryResetStores> stores;
        // Empty: unlinkat(2). Tests make a removal fail where permissions cannot.
        Unlinker unlink;

        // The data folder, the defaults store, the compose plug-in's suite and the installed
        // stores.
        static Environment system();
    };

    // Called on the main thread as the folder work goes on, at most every progressInterval.
    using ProgressHandler = std::function<void(const FactoryResetProgress&)>;

    // Runs every step; returns the number of items found in the data folder, or throws the
    // first error (the style wipe's at once; a removal error or FactoryResetError after every
    // check). Main thread; everything in `environment` must outlive the call.
    static QCoro::Task<qint64> run(Environment environment, ProgressHandler progress = {});

    // The folder work alone: count, delete the top-level items but the preserved ones, and
    // verify. Any thread; `progress` is called on it.
    struct FolderOutcome {
        qint64 count = 0;
        qint64 removed = 0;
        // The first error met; for items left behind without one, FactoryResetError.
        std::exception_ptr error;
    };
    static FolderOutcome wipeFolder(const QString& folder,
                                    const std::function<void(const FactoryResetProgress&)>& progress = {},
                                    const Unlinker& unlink = {});
};

} // namespace quorvane
