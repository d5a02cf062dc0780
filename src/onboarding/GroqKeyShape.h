#pragma once

// Recognising the free cloud provider's API key in text, and the state of its capture in
// onboarding. Pure functions: no clipboard, no network, safe on any thread.

#include <QString>

#include <atomic>
#include <optional>

namespace quorvane {

class GroqKeyShape {
public:
    GroqKeyShape() = delete;

    // Compared case-sensitively.
    static inline const QString prefix = QStringLiteral("gsk_");
    static constexpr qsizetype minBodyLength = 24;
    static constexpr qsizetype maxBodyLength = 256;

    // Trimmed text: the prefix, then 24–256 user-perceived characters whose every scalar is a
    // letter, a mark or a number of any script.
    static bool looksLikeGroqKey(const QString& text);
    // The first piece between blanks and line breaks that has the key's shape, as it stands.
    static std::optional<QString> firstGroqKey(const QString& text);

    // How many texts got past the prefix check and were split (the cheap exit is the norm).
    static quint64 splitCount() { return s_splits.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<quint64> s_splits{0};
};

// Only rejectedByGroq (a 401 or 403) says the key is wrong; a service that could not be
// reached or had trouble of its own leaves the key in doubt.
// notKept: the key passed, but the keyring did not give it back afterwards.
enum class GroqCatchFailure { wrongShape, rejectedByGroq, offline, unreachable, serviceTrouble, notKept };

// The capture's state as the pane shows it; `key` is set only while caught, `detail` (the
// failure's own sentence, when it has one) only when failed.
struct GroqCatch {
    enum class State { idle, watching, caught, validated, failed };
    State state = State::idle;
    QString key;
    GroqCatchFailure failure = GroqCatchFailure::wrongShape;
    QString detail;

    static GroqCatch idle() { return {}; }
    static GroqCatch watching() { return {State::watching, {}, GroqCatchFailure::wrongShape, {}}; }
    static GroqCatch caught(QString key) { return {State::caught, std::move(key), GroqCatchFailure::wrongShape, {}}; }
    static GroqCatch validated() { return {State::validated, {}, GroqCatchFailure::wrongShape, {}}; }
    static GroqCatch failed(GroqCatchFailure reason, QString detail = {})
    {
        return {State::failed, {}, reason, std::move(detail)};
    }

    friend bool operator==(const GroqCatch& a, const GroqCatch& b)
    {
        if (a.state != b.state)
            return false;
        if (a.state == State::caught)
            return a.key == b.key;
        if (a.state == State::failed)
            return a.failure == b.failure && a.detail == b.detail;
        return true;
    }
};

class GroqCatchMachine {
public:
    GroqCatchMachine() = delete;

    // A typed key: blank → unchanged; the shape → caught(trimmed); otherwise failed(wrongShape).
    static GroqCatch manualSubmit(const GroqCatch& state, const QString& typed);
};

} // namespace quorvane
