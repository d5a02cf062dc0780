#pragma once

// Fakes for the connect step: a clipboard with a change counter, a key test that can be held
// open, a keyring of one groq key and a network switch. Keys are generated, never real.

#include "onboarding/ClipboardKeyWatcher.h"
#include "onboarding/GroqKeyShape.h"
#include "onboarding/OnboardingViewModel.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <QStringList>

#include <memory>
#include <optional>

namespace quorvane::test {

// A made-up key of the right shape.
inline QString generatedKey(int bodyLength = 52, quint32 seed = 7)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QRandomGenerator random(seed);
    QString key = GroqKeyShape::prefix;
    for (int i = 0; i < bodyLength; ++i)
        key.append(alphabet.at(int(random.bounded(quint32(alphabet.size())))));
    return key;
}

// The clipboard: a change counter and its text, with the reads counted.
class FakeClipboard final : public ClipboardTextSource {
public:
    quint64 changeCount() const override { return count; }
    std::optional<QString> plainText() const override
    {
        ++reads;
        return text;
    }
    void copy(const QString& copied)
    {
        text = copied;
        ++count;
    }

    quint64 count = 0;
    std::optional<QString> text;
    mutable int reads = 0;
};

class ConnectFakes {
public:
    ConnectFakes() { resetGate(); }

    void install(OnboardingViewModel::Services& s)
    {
        // The model's own decision and watcher, not the flow's recorders.
        s.connectDecision = nullptr;
        s.stopClipboardWatcher = nullptr;
        s.clipboard = clipboard;
        s.networkUnsatisfied = [this] { return networkDown; };
        s.saveAndTestGroq = [this](QString key) -> QCoro::Task<ProviderKeyValidation::Outcome> {
            tested.append(key);
            if (!keyringDropsWrites)
                stored = key;
            if (holdTests) {
                QFuture<void> opened = gate->future();
                co_await opened;
            }
            if (networkDropsDuringTest)
                networkDown = true;
            const bool accept = acceptKeys;
            co_return accept ? ProviderKeyValidation::Outcome::success(QStringLiteral("OK"))
                             : ProviderKeyValidation::Outcome::failure(QStringLiteral("401"), failureCause);
        };
        s.readStoredGroqKey = [this]() -> QCoro::Task<std::optional<OnboardingViewModel::Services::StoredKey>> {
            const std::optional<QString> key = stored;
            co_return OnboardingViewModel::Services::StoredKey{key};
        };
        s.restoreGroqKey = [this](std::optional<QString> key) -> QCoro::Task<> {
            stored = key;
            co_return;
        };
        s.openUrl = [this](const QUrl& url) { opened.append(url.toString()); };
    }

    // Lets every held test finish (they finish on the next event loop turn).
    void openGate()
    {
        gate->finish();
        resetGate();
    }
    void resetGate()
    {
        if (gate)
            gate->finish();
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }

    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<QPromise<void>> gate;
    bool holdTests = false;
    bool acceptKeys = false;
    bool networkDown = false;
    bool networkDropsDuringTest = false;
    // A keyring that reports the write as done but keeps nothing.
    bool keyringDropsWrites = false;
    // What a failed test ran into; by default the service refused the key.
    ProviderFailure failureCause{ProviderFailure::Kind::keyRejected, 401, {}};
    std::optional<QString> stored;
    QStringList tested;
    QStringList opened;
};

} // namespace quorvane::test
