#pragma once

// Whether this process is trusted to read and change the mail program's windows and send it
// keys (the accessibility permission). The mail host keeps that setting per client.

#include <QCoro/QCoroTask>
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
    // program cannot answer. Blocks until the mail program answers (a few seconds at most):
    // worker threads only.
    virtual bool trusted(bool prompt = false) = 0;
    // The same without blocking, for the main thread: the answer arrives through its event
    // loop, so a mail program that hangs delays only the answer.
    virtual QCoro::Task<bool> trustedAsync(bool prompt = false) = 0;

    // The process's trust check: the mail host's unless replaced.
    static std::shared_ptr<AxTrust> shared();
    // Replaces it (tests install a scripted one); nullptr restores the mail host's.
    static void setShared(std::shared_ptr<AxTrust> trust);
};

class MailHostAxTrust final : public AxTrust {
public:
    explicit MailHostAxTrust(QDBusConnection bus = QDBusConnection::sessionBus());
    bool trusted(bool prompt = false) override;
    QCoro::Task<bool> trustedAsync(bool prompt = false) override;

    // Whether a reply of the host's "IsTrusted" says yes.
    static bool isYes(const QDBusMessage& reply);

private:
    QDBusConnection m_bus;
};

// Answers what a test tells it and remembers the prompt flag of every check. Thread-safe.
class ScriptedAxTrust final : public AxTrust {
public:
    explicit ScriptedAxTrust(bool trusted = false);
    bool trusted(bool prompt = false) override;
    QCoro::Task<bool> trustedAsync(bool prompt = false) override;
    void setTrusted(bool trusted);
    QList<bool> checks() const;

private:
    mutable std::mutex m_mutex;
    bool m_trusted;
    QList<bool> m_checks;
};

} // namespace quorvane
