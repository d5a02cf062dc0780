#pragma once

#include <QByteArray>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace testing {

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

} // namespace testing
