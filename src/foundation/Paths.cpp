/*
 * Builds the product's folder paths from two XDG base folders, or their defaults under the home
 * folder, and can make a folder private to its owner. The path methods only join strings and do
 * not look at the disk; ensurePrivateDirectory is the one that changes it.
 */
#include "foundation/Paths.h"

#include "foundation/FileSystem.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace quorvane {

namespace {

const QString productName = QStringLiteral("Quorvane");

// The XDG rule: an unset, empty or relative value falls back to the default.
QString xdgHome(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // Cleaning drops a trailing slash, so "/tmp/x/" becomes "/tmp/x" and the data folder
    // "/tmp/x/Quorvane".
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

QString Paths::dataHome()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString Paths::stateHome()
{
    return xdgHome("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

QString Paths::dataDirectory()
{
    return dataHome() + QLatin1Char('/') + productName;
}

QString Paths::logDirectory()
{
    return stateHome() + QLatin1Char('/') + productName + QStringLiteral("/logs");
}

QString Paths::groupDirectory()
{
    return dataHome() + QStringLiteral("/group.ai.quorvane.app");
}

QString Paths::earlierProductName(EarlierProduct product)
{
    switch (product) {
    case EarlierProduct::Brindlecove:
        return QStringLiteral("Brindlecove");
    case EarlierProduct::Tovrel:
        return QStringLiteral("Tovrel");
    }
    // Reached only by a value outside the enumerators; a new one needs its own case above.
    return {};
}

QString Paths::earlierDataDirectory(EarlierProduct product)
{
    return dataHome() + QLatin1Char('/') + earlierProductName(product);
}

QString Paths::earlierLogDirectory(EarlierProduct product)
{
    return stateHome() + QLatin1Char('/') + earlierProductName(product) + QStringLiteral("/logs");
}

bool Paths::ensurePrivateDirectory(const QString& path)
{
    if (!makeDirectories(path, 0700))
        return false;
    // Narrows a folder that already existed with wider access. Only the last folder of the path is
    // changed here, not its parents.
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace quorvane
