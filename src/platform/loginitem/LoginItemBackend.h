#pragma once

// Launching the application when the user logs in: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<id>.desktop) that starts this executable.

#include <QString>

#include <memory>

namespace quorvane {

class LoginItemBackend {
public:
    LoginItemBackend() = default;
    LoginItemBackend(const LoginItemBackend&) = delete;
    LoginItemBackend& operator=(const LoginItemBackend&) = delete;
    virtual ~LoginItemBackend();

    // Turn launching at login on or off; false with the reason in *error when that failed.
    virtual bool registerItem(QString* error) = 0;
    virtual bool unregisterItem(QString* error) = 0;
    // Whether the desktop will start this application at the next login.
    virtual bool isEnabled() const = 0;

    // The process's login item: the autostart entry of the running executable unless
    // replaced.
    static std::shared_ptr<LoginItemBackend> shared();
    static void setShared(std::shared_ptr<LoginItemBackend> backend);
};

class XdgAutostartLoginItem final : public LoginItemBackend {
public:
    // `executable` empty: the running executable.
    explicit XdgAutostartLoginItem(QString entryId = QStringLiteral("ai.quorvane.app"),
                                   QString executable = {}, QString displayName = QStringLiteral("Quorvane"));

    bool registerItem(QString* error) override;
    bool unregisterItem(QString* error) override;
    // The entry exists, is not hidden or switched off, and starts this executable.
    bool isEnabled() const override;

    // The entry's file, under the configuration folder of the moment.
    QString entryPath() const;
    QString executable() const { return m_executable; }

    // The Exec value that starts `program` with no arguments, quoted and escaped as desktop
    // entries require; and the program an Exec value starts (empty when it has none).
    static QString execValue(const QString& program);
    static QString programOfExec(const QString& exec);

private:
    QString m_entryId;
    QString m_executable;
    QString m_displayName;
};

} // namespace quorvane
