#pragma once

// Whether this process is trusted to read and change the mail program's windows and send it
// keys (the accessibility permission). The mail host keeps that setting per client.

#include <QDBusConnection>
#include <QList>

#include <memory>
#include <mutex>

namespace quorvane {

class AxTrust {
public:
    AxTrust() = default;
    AxTrust(const AxTrust&) = delete;
    AxTrust& operator=(const AxTrust&) = delete;
    virtual ~AxTrust();

    // The current trust. With `prompt` an undecided user is asked, without waiting for the
    // answer: the result is still the state before the question. False whenever the mail
    // program cannot answer. Any thread; returns at once.
    virtual bool trusted(bool prompt = false) = 0;

    // The process's trust check: the mail host's unless replaced.
    static std::shared_ptr<AxTrust> shared();
    // Replaces it (tests install a scripted one); nullptr restores the mail host's.
    static void setShared(std::shared_ptr<AxTrust> trust);
};

class MailHostAxTrust final : public AxTrust {
public:
    explicit MailHostAxTrust(QDBusConnection bus = QDBusConnection::sessionBus());
    bool trusted(bool prompt = false) override;

private:
    QDBusConnection m_bus;
};

// Answers what a test tells it and remembers the prompt flag of every check. Thread-safe.
class ScriptedAxTrust final : public AxTrust {
public:
    explicit ScriptedAxTrust(bool trusted = false);
    bool trusted(bool prompt = false) override;
    void setTrusted(bool trusted);
    QList<bool> checks() const;

private:
    mutable std::mutex m_mutex;
    bool m_trusted;
    QList<bool> m_checks;
};

} // namespace quorvane
