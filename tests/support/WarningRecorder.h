#pragma once

#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace quorvane::test {

// Records every message above info level while it lives, and fails the running test on any one
// still recorded when it ends: a window test removes only the warnings it expects.
class WarningRecorder {
public:
    WarningRecorder()
        : m_previous(qInstallMessageHandler(&WarningRecorder::record))
        , m_outer(std::exchange(active(), this))
    {
    }
    ~WarningRecorder()
    {
        active() = m_outer;
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join(QLatin1Char('\n')).toStdString();
    }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    QStringList& warnings() { return m_warnings; }

private:
    static WarningRecorder*& active()
    {
        static WarningRecorder* current = nullptr;
        return current;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && active())
            active()->m_warnings.append(message);
    }

    QtMessageHandler m_previous;
    WarningRecorder* m_outer;
    QStringList m_warnings;
};

} // namespace quorvane::test
