#pragma once

// One other installed copy in the setup group's banner: its path, and the action that shows
// it in the file manager. Main thread.

#include <QObject>
#include <QString>

#include <functional>

namespace quorvane {

class DuplicateCopy : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)

public:
    DuplicateCopy(QString path, std::function<void(const QString&)> reveal, QObject* parent = nullptr)
        : QObject(parent)
        , m_path(std::move(path))
        , m_reveal(std::move(reveal))
    {
    }

    QString path() const { return m_path; }
    Q_INVOKABLE void reveal() const
    {
        if (m_reveal)
            m_reveal(m_path);
    }

private:
    QString m_path;
    std::function<void(const QString&)> m_reveal;
};

} // namespace quorvane
