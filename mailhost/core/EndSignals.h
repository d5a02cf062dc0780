#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

namespace quorvane::mailhost {

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the thread that made this object. The
// handler only writes the signal's number into a pipe (all a handler may safely do); the
// event loop reads it and emits `received`. One instance per process.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;

Q_SIGNALS:
    void received(int signal);

private:
    void drain();
    QSocketNotifier* m_notifier = nullptr;
};

// Ends the process after `bound` however far its orderly end has come, from a thread that
// needs no event loop. Armed once; a later call does nothing.
void armExitWatchdog(std::chrono::milliseconds bound);

} // namespace quorvane::mailhost
