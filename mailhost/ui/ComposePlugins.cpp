/*
 * Loads the compose plug-ins of one folder and gives each window passed to attach() a session with
 * them. load() fills the list that attach() reads, so a window attached earlier gets no handlers.
 * attach() collects the handlers, begins the session with them, then lets them fill the sidebar
 * slot. Handlers and session share one record owned by the window; the session reads the window's
 * fields live until the record ends it.
 */
#include "mailhost/ui/ComposePlugins.h"

#include "foundation/Log.h"
#include "mailhost/ui/ComposeWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QVBoxLayout>

#include <exception>

namespace quorvane::mailhost {

namespace {

void logPluginFault(const QString& what)
{
    logLine(QStringLiteral("mail host: compose plug-in: ") + what);
}

// Runs one call into a plug-in; what it throws is logged and dropped.
template <typename Fn>
bool guarded(const char* call, Fn&& fn)
{
    // Results travel through variables the callable captures by reference. A throw leaves such a
    // variable at its null start value, which the callers test instead of the returned bool.
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        logPluginFault(QStringLiteral("%1 failed: %2").arg(QLatin1String(call), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        logPluginFault(QStringLiteral("%1 failed").arg(QLatin1String(call)));
    }
    return false;
}

// The window's session, read live from its fields; after the window is gone it answers
// what it last read.
class WindowSession final : public ComposeSession {
public:
    explicit WindowSession(ComposeWindow* window) : m_window(window), m_last(window->metadata()) {}
    // From now on the last values read stand.
    void detach()
    {
        // One last read before the pointer is dropped; the other way round, later answers would
        // date from whichever earlier query came last.
        current();
        m_window = nullptr;
    }

    QString sessionID() const override { return current().sessionID; }
    QString contextID() const override { return current().contextID; }
    QString kind() const override { return current().action; }
    QString subject() const override { return current().subject; }
    QString fromAddress() const override { return current().fromAddress; }
    QStringList toAddresses() const override { return current().toAddresses; }
    QStringList ccAddresses() const override { return current().ccAddresses; }
    QStringList bccAddresses() const override { return current().bccAddresses; }
    std::optional<OriginalMessage> originalMessage() const override
    {
        const ComposeSessionMetadata m = current();
        if (m.action == QLatin1String("new"))
            return std::nullopt;
        return OriginalMessage{m.originalSubject, m.originalFromAddress};
    }

private:
    const ComposeSessionMetadata& current() const
    {
        // Each getter refreshes the whole record, so two getters called in turn can reflect
        // different moments of editing. The reference is overwritten by the next call.
        if (m_window)
            m_last = m_window->metadata();
        return m_last;
    }
    QPointer<ComposeWindow> m_window;
    mutable ComposeSessionMetadata m_last;
};

// The handlers of one window and their session; ends them once.
class WindowPlugins final : public QObject {
public:
    WindowPlugins(ComposeWindow* window) : QObject(window), m_session(window) {}
    ~WindowPlugins() override { end(); }

    void add(std::unique_ptr<ComposeSessionHandler> handler) { m_handlers.push_back(std::move(handler)); }
    ComposeSession& session() { return m_session; }
    const std::vector<std::unique_ptr<ComposeSessionHandler>>& handlers() const { return m_handlers; }

    void end()
    {
        if (m_ended)
            return;
        // Set before the handlers run, so a handler that closes the window from sessionDidEnd does
        // not start a second round.
        m_ended = true;
        for (const auto& handler : m_handlers)
            guarded("sessionDidEnd", [&] { handler->sessionDidEnd(m_session); });
        // Detached only after the handlers, which can therefore still read the live fields in
        // sessionDidEnd.
        m_session.detach();
    }

private:
    // Declared before the handlers so that it is destroyed after them: a handler's destructor may
    // still use the session.
    WindowSession m_session;
    std::vector<std::unique_ptr<ComposeSessionHandler>> m_handlers;
    bool m_ended = false;
};

} // namespace

ComposePlugins::ComposePlugins(QObject* parent) : QObject(parent) {}

// Loaders stay loaded for the life of the process: widgets and handlers made by a plug-in
// may still run code of it while the application object is torn down.
ComposePlugins::~ComposePlugins() = default;

QString ComposePlugins::defaultFolder()
{
    // The ".." is folded in the text of the path: /opt/q/bin gives
    // /opt/q/lib/quorvane-mailhost/plugins.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/quorvane-mailhost/plugins"));
}

void ComposePlugins::load(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // The name order carries through to the order of handlers, of their begin and end calls and of
    // the views in the sidebar.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!QLibrary::isLibrary(file.fileName()))
            continue;
        auto* loader = new QPluginLoader(file.absoluteFilePath(), this);
        loader->setLoadHints(QLibrary::PreventUnloadHint);
        // Reading the metadata does not load the library, so a file with another interface id is
        // dropped before its code runs.
        if (loader->metaData().value(QStringLiteral("IID")).toString()
            != QLatin1String(QuorvaneMailHostComposePlugin_iid)) {
            logPluginFault(QStringLiteral("%1 skipped: not a compose plug-in (%2)")
                               .arg(file.fileName(), loader->errorString()));
            delete loader;
            continue;
        }
        // Stays null if loading fails or throws; the cast then gives null too, so these cases and
        // a root object of the wrong type share one skip path.
        QObject* root = nullptr;
        guarded("load", [&] { root = loader->instance(); });
        auto* plugin = qobject_cast<ComposePlugin*>(root);
        if (!plugin) {
            logPluginFault(QStringLiteral("%1 skipped: %2").arg(file.fileName(), loader->errorString()));
            delete loader;
            continue;
        }
        m_plugins << Loaded{loader, plugin};
    }
}

QStringList ComposePlugins::loadedFiles() const
{
    QStringList out;
    for (const Loaded& p : m_plugins)
        out << p.loader->fileName();
    return out;
}

void ComposePlugins::attach(ComposeWindow* window)
{
    if (m_plugins.isEmpty())
        return;
    auto* plugins = new WindowPlugins(window);
    for (const Loaded& p : m_plugins) {
        std::unique_ptr<ComposeSessionHandler> handler;
        // Every handler is created before the first one is told that the session began. A null
        // handler means that the plug-in takes no part in this window.
        guarded("handlerForSession", [&] { handler = p.plugin->handlerForSession(plugins->session()); });
        if (handler)
            plugins->add(std::move(handler));
    }
    for (const auto& handler : plugins->handlers())
        guarded("sessionDidBegin", [&] { handler->sessionDidBegin(plugins->session()); });

    QWidget* slot = window->sidebarSlot();
    auto* layout = qobject_cast<QVBoxLayout*>(slot->layout());
    if (!layout) {
        layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    bool placed = false;
    for (const auto& handler : plugins->handlers()) {
        QWidget* view = nullptr;
        guarded("createSidebar", [&] { view = handler->createSidebar(plugins->session(), slot); });
        if (view) {
            // Makes the slot the owner even if the plug-in created the view with another parent or
            // none.
            view->setParent(slot);
            layout->addWidget(view);
            placed = true;
        }
    }
    // Comes after all views are in the layout, because showSidebar() measures the slot's size
    // hints.
    if (placed)
        window->showSidebar(true);
    // Closing ends the session while the window and its sidebar still exist; a window
    // destroyed without closing ends it from the destructor of its plug-in record.
    connect(window, &ComposeWindow::closed, plugins, [plugins] { plugins->end(); });
}

} // namespace quorvane::mailhost
