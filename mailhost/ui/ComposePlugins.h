#pragma once

#include "mailhost/plugin/ComposePlugin.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QPluginLoader;

namespace quorvane::mailhost {

class ComposeWindow;

// The compose plug-ins of the host: loaded once from one folder at start, then given every
// compose window (a session per window, a handler per plug-in and window, the handler's
// sidebar in the window's slot). A plug-in file that does not load is logged and skipped;
// a plug-in call that throws is logged and ignored, so a faulty plug-in never takes the
// host down with it.
class ComposePlugins : public QObject {
    Q_OBJECT
public:
    explicit ComposePlugins(QObject* parent = nullptr);
    ~ComposePlugins() override;

    // The folder next to the host's executable, the same in the build tree and installed:
    // <folder of the executable>/../lib/quorvane-mailhost/plugins.
    static QString defaultFolder();

    // Loads every plug-in file of the folder (sorted by name). Call once.
    void load(const QString& folder);
    // The files that loaded, in load order.
    QStringList loadedFiles() const;

    // Begins a session for the window with every plug-in; the session ends (once) when
    // the window closes or is destroyed.
    void attach(ComposeWindow* window);

private:
    struct Loaded {
        QPluginLoader* loader;
        ComposePlugin* plugin;
    };
    QList<Loaded> m_plugins;
};

} // namespace quorvane::mailhost
