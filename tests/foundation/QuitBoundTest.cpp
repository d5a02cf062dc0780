// The quit bound: once quitting begins, the process ends by the bound even while its main
// thread is stuck in a system call; before that, and when the quit finishes in time, it
// never interferes. Each case runs in a child process of its own.
#include "foundation/QuitBound.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <string>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace {

constexpr std::chrono::milliseconds bound{1000};

enum class Start { sigterm, sigint, quitCall, nothing, quitThatEnds };

// The child's body: start the watchdog, begin quitting the chosen way, then block in read()
// on a FIFO that no one ever writes (opened read-write, so the open itself returns).
[[noreturn]] void child(Start how, const std::string& folder, const std::string& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDWR);
    if (fd < 0)
        std::_Exit(91);
    // The child never returns to the test's own clean-up, so it leaves nothing behind.
    ::unlink(fifo.c_str());
    ::rmdir(folder.c_str());
    if (!QuitBound::start(bound))
        std::_Exit(90);
    QuitBound::catchTerminationSignals(-1);
    switch (how) {
    case Start::sigterm: ::raise(SIGTERM); break;
    case Start::sigint: ::raise(SIGINT); break;
    case Start::quitCall: QuitBound::begin(); break;
    case Start::nothing: {
        // Waits past the bound without quitting, then ends by itself: the watchdog kept still.
        ::poll(nullptr, 0, int(bound.count()) * 3 / 2);
        std::_Exit(0);
    }
    case Start::quitThatEnds:
        // Quitting takes a tenth of the bound: the watchdog lets it finish.
        QuitBound::begin();
        ::poll(nullptr, 0, int(bound.count()) / 10);
        std::_Exit(0);
    }
    char byte;
    const auto n = ::read(fd, &byte, 1);
    std::_Exit(n == 1 ? 92 : 93);
}

TEST(QuitBound, EndsAProcessStuckInASystemCallOnceQuittingBegan)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string fifo = dir.file(QStringLiteral("never-written")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        Start how;
        int status;
        const char* says;
    } cases[] = {
        {"SIGTERM", Start::sigterm, QuitBound::forcedExitStatus, "longer than its bound"},
        {"SIGINT", Start::sigint, QuitBound::forcedExitStatus, "longer than its bound"},
        {"Quit", Start::quitCall, QuitBound::forcedExitStatus, "longer than its bound"},
        {"no quit begun", Start::nothing, 0, ""},
        {"a quit that ends in time", Start::quitThatEnds, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer took;
        took.start();
        EXPECT_EXIT(child(c.how, folder, fifo), ::testing::ExitedWithCode(c.status), c.says);
        // The child is a fresh start of this program; a loaded machine gets a wide margin.
        EXPECT_LT(took.elapsed(), 15000);
    }
}

} // namespace
