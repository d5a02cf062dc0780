#pragma once

// The store the assistant shares with its compose-window plug-in: typed values under text
// keys, written by both processes at any moment. A read keeps the stored type: a string is
// not data, a Boolean is not a number.
//
// A SharedSuite object belongs to the thread that opened it; open one per thread (or per
// operation) rather than handing it across.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace quorvane {

using SharedValue = std::variant<QByteArray, QString, double, bool, QStringList>;

class SharedSuite {
public:
    virtual ~SharedSuite() = default;

    // False when the store could not be opened or created: every read then answers nothing
    // and every write does nothing.
    virtual bool isAvailable() const = 0;

    virtual std::optional<SharedValue> value(const QString& key) = 0;
    // False when the value was not stored (unavailable, or the store stayed busy).
    virtual bool setValue(const QString& key, const SharedValue& value) = 0;
    // False when the key may still be stored; removing an absent key succeeds.
    virtual bool remove(const QString& key) = 0;
    // One snapshot of every key, in no particular order.
    virtual QStringList keys() = 0;
    // Makes what was written visible to the other process; true when nothing is left undone.
    virtual bool synchronize() = 0;

    // Type-sensitive reads: each answers only for a value stored with that type.
    std::optional<QByteArray> data(const QString& key);
    std::optional<QString> string(const QString& key);
    std::optional<double> number(const QString& key);
    std::optional<bool> boolean(const QString& key);
    std::optional<QStringList> stringList(const QString& key);
};

// A store in memory, for tests. One instance may be opened many times (see opener()).
class InMemorySharedSuite final : public SharedSuite {
public:
    bool isAvailable() const override { return m_available; }
    std::optional<SharedValue> value(const QString& key) override;
    bool setValue(const QString& key, const SharedValue& value) override;
    bool remove(const QString& key) override;
    QStringList keys() override;
    bool synchronize() override { return m_available; }

    void setAvailable(bool available) { m_available = available; }
    // Every removal in order, so that tests can check the order of a clean-up.
    const QStringList& removals() const { return m_removals; }
    void clearRemovals() { m_removals.clear(); }
    const std::map<QString, SharedValue>& values() const { return m_values; }

private:
    bool m_available = true;
    std::map<QString, SharedValue> m_values;
    QStringList m_removals;
};

// A view of a suite owned elsewhere: every call goes to it, and the view never closes it.
class BorrowedSharedSuite final : public SharedSuite {
public:
    explicit BorrowedSharedSuite(SharedSuite& suite) : m_suite(suite) {}
    bool isAvailable() const override { return m_suite.isAvailable(); }
    std::optional<SharedValue> value(const QString& key) override { return m_suite.value(key); }
    bool setValue(const QString& key, const SharedValue& value) override { return m_suite.setValue(key, value); }
    bool remove(const QString& key) override { return m_suite.remove(key); }
    QStringList keys() override { return m_suite.keys(); }
    bool synchronize() override { return m_suite.synchronize(); }

private:
    SharedSuite& m_suite;
};

} // namespace quorvane
