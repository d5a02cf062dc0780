#pragma once

// Short, stable class strings for errors ("provider-http-429", "mail-timeout"), the only
// trace of a failure that goes into the activity history: never message text, addresses
// or a server's answer.
//
// The error types live in the areas above this one, so each of those areas registers a
// classifier for its own type at start-up. A classifier answers for the errors it knows
// and gives nothing for every other error.

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

using ErrorClassifier = std::function<std::optional<QString>(const std::exception_ptr& error)>;

// Keeps a classifier registered until destroyed (or reset()). Areas register for the life
// of the process; tests for one scope.
class ErrorClassifierRegistration {
public:
    ErrorClassifierRegistration() = default;
    ~ErrorClassifierRegistration();
    ErrorClassifierRegistration(ErrorClassifierRegistration&& other) noexcept;
    ErrorClassifierRegistration& operator=(ErrorClassifierRegistration&& other) noexcept;
    ErrorClassifierRegistration(const ErrorClassifierRegistration&) = delete;
    ErrorClassifierRegistration& operator=(const ErrorClassifierRegistration&) = delete;

    void reset();
    // Keeps the classifier for the life of the process.
    void release() { m_id = 0; }

private:
    friend ErrorClassifierRegistration registerErrorClassifier(ErrorClassifier classifier);
    explicit ErrorClassifierRegistration(quint64 id) : m_id(id) {}
    quint64 m_id = 0;
};

// Classifiers are asked in the order they were registered; the first answer wins.
[[nodiscard]] ErrorClassifierRegistration registerErrorClassifier(ErrorClassifier classifier);

// A classifier for one error type: `classify` gets the error when it is an E (or derives
// from one).
template <typename E, typename Fn>
ErrorClassifier errorClassifierFor(Fn classify)
{
    return [classify = std::move(classify)](const std::exception_ptr& error) -> std::optional<QString> {
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return QString(classify(e));
        } catch (...) {
            return std::nullopt;
        }
    };
}

// The registered classifiers' answer; else "cancelled" for a cancelled task; else
// "unexpected" (also for an empty pointer).
QString classifyError(const std::exception_ptr& error);

} // namespace quorvane
