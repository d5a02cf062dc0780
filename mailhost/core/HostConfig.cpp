/*
 * Turns the host's account list into JSON and back, and settles where the host keeps its own
 * files. Loading is all or nothing: a parse error, a missing key, an empty id or name or a
 * repeated id throws inside load, which catches it and returns no config, with the reason in
 * error. Saving writes the same keys through the atomic writer. A config can also be made from a
 * bare mail folder, without any file.
 */
#include "mailhost/core/HostConfig.h"

#include "foundation/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace quorvane::mailhost {

using nlohmann::json;

QString defaultDataDir()
{
    // An empty variable counts as unset, so both cases fall back to ~/.local/share.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quorvane-mailhost");
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // The app's own atomic write, so that an interrupted one leaves a temporary file the
    // store's start-up sweep knows by name.
    return quorvane::tryWriteFileAtomically(path, bytes, {.ownerOnly = true}, error);
}

std::optional<HostConfig> HostConfig::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    // At most 4 MiB is read, which bounds the memory a wrong path can cost.
    const QByteArray bytes = f.read(4 * 1024 * 1024);
    const QString base = QFileInfo(path).absolutePath();
    try {
        const json doc = json::parse(bytes.constData(), bytes.constData() + bytes.size());
        HostConfig config;
        // at() throws on a missing key while value() supplies a default, so fullName and signature
        // may be absent but the other keys may not.
        for (const json& a : doc.at("accounts")) {
            Account acc;
            acc.id = QString::fromStdString(a.at("id").get<std::string>());
            acc.name = QString::fromStdString(a.at("name").get<std::string>());
            acc.fullName = QString::fromStdString(a.value("fullName", std::string()));
            acc.signature = QString::fromStdString(a.value("signature", std::string()));
            for (const json& addr : a.at("addresses"))
                acc.addresses << QString::fromStdString(addr.get<std::string>());
            QString root = QString::fromStdString(a.at("maildir").get<std::string>());
            if (QFileInfo(root).isRelative())
                root = QDir(base).absoluteFilePath(root);
            acc.maildir = QDir::cleanPath(root);
            if (acc.id.isEmpty() || acc.name.isEmpty())
                throw std::runtime_error("account without id or name");
            // Other code picks accounts by id, so a second account with the same id rejects the
            // whole file.
            for (const Account& other : config.accounts)
                if (other.id == acc.id)
                    throw std::runtime_error("two accounts share one id");
            config.accounts << acc;
        }
        return config;
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

bool HostConfig::save(const QString& path, QString* error) const
{
    json doc;
    doc["accounts"] = json::array();
    for (const Account& a : accounts) {
        json addrs = json::array();
        for (const QString& s : a.addresses)
            addrs.push_back(s.toStdString());
        json account = {{"id", a.id.toStdString()},
                        {"name", a.name.toStdString()},
                        {"fullName", a.fullName.toStdString()},
                        {"addresses", addrs},
                        {"maildir", a.maildir.toStdString()}};
        // Left out when empty; load reads the missing key back as an empty signature.
        if (!a.signature.isEmpty())
            account["signature"] = a.signature.toStdString();
        doc["accounts"].push_back(account);
    }
    return writeFileAtomically(path, QByteArray::fromStdString(doc.dump(2)) + '\n', error);
}

HostConfig HostConfig::forMaildir(const QString& root)
{
    Account a;
    // The path is made absolute and cleaned before the name and id are taken from it: /srv/Mail/
    // and /srv/Mail get the same id, and fileName() would be empty with the trailing slash.
    a.maildir = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    a.name = QFileInfo(a.maildir).fileName();
    // A stable id derived from the path, so the index survives restarts.
    a.id = QString::fromLatin1(QCryptographicHash::hash(a.maildir.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)).toUpper();
    HostConfig c;
    c.accounts << a;
    return c;
}

} // namespace quorvane::mailhost
