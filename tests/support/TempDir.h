#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvane::test {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() { EXPECT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

    // Writes bytes to a file below the folder, creating folders on the way.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString target = file(relative);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << target.toStdString();
        f.write(bytes);
        return target;
    }

    QByteArray read(const QString& relative) const
    {
        QFile f(file(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

// Fixture form, with XDG folders pointed into the temporary folder so that nothing a
// test does reaches the real user data.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            saved_.emplace_back(var, qgetenv(var));
            qputenv(var, temp.file(QString::fromLatin1(var)).toUtf8());
        }
    }
    void TearDown() override
    {
        for (const auto& [var, value] : saved_)
            value.isNull() ? qunsetenv(var) : qputenv(var, value);
    }

    TempDir temp;

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

} // namespace quorvane::test
