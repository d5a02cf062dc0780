#pragma once

// A bounded stack of earlier values, newest last: pushing beyond the capacity forgets the
// oldest ones. Not thread-safe; its owner's thread only.

#include <QList>

#include <optional>

namespace quorvane {

template <typename T>
class UndoBuffer {
public:
    explicit UndoBuffer(qsizetype capacity)
        : m_capacity(capacity > 0 ? capacity : 1)
    {
    }

    void push(T value)
    {
        m_stack.append(std::move(value));
        if (m_stack.size() > m_capacity)
            m_stack.remove(0, m_stack.size() - m_capacity);
    }

    // The newest value, removed; nothing when empty.
    std::optional<T> pop()
    {
        if (m_stack.isEmpty())
            return std::nullopt;
        return m_stack.takeLast();
    }

    bool isEmpty() const { return m_stack.isEmpty(); }
    qsizetype size() const { return m_stack.size(); }
    qsizetype capacity() const { return m_capacity; }

private:
    QList<T> m_stack;
    qsizetype m_capacity;
};

} // namespace quorvane
