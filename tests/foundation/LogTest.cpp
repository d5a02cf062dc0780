#include <gtest/gtest.h>

#include "foundation/Log.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

// Everything written to the process's standard error while it lives, by descriptor, so that
// writes that bypass the C++ streams are caught too.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = ::dup(STDERR_FILENO);
        if (!m_file || m_saved < 0 || ::dup2(::fileno(m_file), STDERR_FILENO) < 0)
            throw std::runtime_error("cannot redirect standard error");
    }
    ~StandardErrorCapture()
    {
        restore();
        if (m_file)
            std::fclose(m_file);
    }

    // Stops capturing and returns what was written.
    QByteArray text()
    {
        restore();
        QByteArray bytes;
        std::rewind(m_file);
        char buffer[4096];
        while (const size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
            bytes.append(buffer, qsizetype(n));
        return bytes;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

} // namespace

TEST(Log, WritesOneLinePerMessageToStandardErrorWithTheProductPrefix)
{
    const struct {
        QString message;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("telemetry: endpoint refused"), "[Quorvane] telemetry: endpoint refused\n"},
        // Printf markers are text, not a format.
        {QStringLiteral("percent %s %n is not a format"), "[Quorvane] percent %s %n is not a format\n"},
        {QStringLiteral("caf\u00e9 \u2014 \U0001F600"), "[Quorvane] caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\n"},
        {QString(), "[Quorvane] \n"},
    };
    for (const auto& c : cases) {
        StandardErrorCapture capture;
        quorvane::logLine(c.message);
        EXPECT_EQ(capture.text(), c.line) << c.message.toStdString();
    }
}
