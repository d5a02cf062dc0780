#pragma once

// Where tests leave pictures for people to look at: $QUORVANE_TEST_ARTIFACTS when set, else
// "artifacts" next to the test executable (build/tests/<area>/artifacts).

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace quorvane::testing {

// The path of `name` in the artifacts folder, which is created when missing.
inline QString artifactPath(const QString& name)
{
    const QString folder = qEnvironmentVariableIsSet("QUORVANE_TEST_ARTIFACTS")
                               ? qEnvironmentVariable("QUORVANE_TEST_ARTIFACTS")
                               : QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

} // namespace quorvane::testing
