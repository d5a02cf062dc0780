/*
 * Runs one text service from the command line and turns the result into an exit status: 0 when the
 * text was delivered, 1 when there was no acceptable text or delivery failed, 2 when the service
 * name is missing or unknown. runIfAsked creates the application object first, because the
 * clipboard, the event loop and the program path depend on it. It then picks the text and passes
 * it to deliver, which blocks until the bus name has an owner and the call is answered or given
 * up.
 */
#include "app/ServiceCommand.h"

#include "app/DBusInstanceRegistry.h"
#include "foundation/Localization.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quorvane::ServiceCommand {

namespace {

bool nameOwned(QDBusConnection& bus)
{
    return bus.interface() && bus.interface()->isServiceRegistered(DBusInstanceRegistry::serviceName).value();
}

bool waitForName(QDBusConnection& bus, std::chrono::milliseconds patience)
{
    QDBusServiceWatcher watcher(DBusInstanceRegistry::serviceName, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(patience, &loop, &QEventLoop::quit);
    // Checked only after the watcher is connected, so a name that appears between the caller's
    // check and this one is not missed.
    if (!nameOwned(bus)) // it may have appeared before the watcher
        loop.exec();
    // The loop ends on the signal or on the timer alike, so the bus is asked again to tell success
    // from a timeout.
    return nameOwned(bus);
}

QString readStandardInput()
{
    // On a terminal, readAll would wait for the user to type an end of input.
    if (::isatty(STDIN_FILENO))
        return {};
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(input.readAll());
}

} // namespace

QString selectedText(QClipboard* clipboard, const std::function<QString()>& readInput)
{
    if (clipboard) {
        if (clipboard->supportsSelection()) {
            const QString primary = clipboard->text(QClipboard::Selection);
            // Trimming serves only the test; the text is returned with its surrounding whitespace.
            if (!primary.trimmed().isEmpty())
                return primary;
        }
        const QString copied = clipboard->text(QClipboard::Clipboard);
        if (!copied.trimmed().isEmpty())
            return copied;
    }
    return readInput ? readInput() : QString();
}

Outcome deliver(QDBusConnection bus, TextServices::TextAction action, const QString& text,
                const std::function<bool()>& startAssistant, std::chrono::milliseconds patience)
{
    if (!bus.isConnected())
        return {false, QStringLiteral("no session bus")};
    if (!nameOwned(bus)) {
        if (!startAssistant || !startAssistant())
            return {false, QStringLiteral("the assistant could not be started")};
        if (!waitForName(bus, patience))
            return {false, QStringLiteral("the assistant did not start in time")};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(DBusInstanceRegistry::serviceName, TextServices::busObjectPath,
                                                       TextServices::busInterface, TextServices::busMethodName(action));
    call << text;
    // An assistant that has just claimed its name may not serve the services yet.
    const QStringList notYetServed = {QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                      QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                      QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")};
    // Patience starts afresh here: with 20 seconds, the name may take up to 20 and the retries
    // another 20. The deadline is looked at only after a failed call, so at least one call is
    // made.
    QDeadlineTimer deadline(patience);
    for (;;) {
        // The assistant answers before it asks the model.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ErrorMessage)
            return {true, {}};
        // These three errors mean the method was not found, so repeating the call cannot deliver
        // the text twice. Any other error, such as a timeout, may come after the text was taken
        // and ends the attempt.
        if (!notYetServed.contains(reply.errorName()) || deadline.hasExpired())
            return {false, reply.errorMessage()};
        QThread::msleep(200);
    }
}

std::optional<int> runIfAsked(int argc, char** argv)
{
    int at = -1;
    // The last occurrence wins: "quorvane --service translate --service improve" leaves at = 3 and
    // selects improve.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--service") == 0)
            at = i;
    if (at < 0)
        return std::nullopt;
    const std::optional<TextServices::TextAction> action =
        at + 1 < argc ? TextServices::actionFromCommandName(QString::fromLocal8Bit(argv[at + 1])) : std::nullopt;
    if (!action) {
        std::fputs("quorvane: --service needs one of summarize, action-items, translate, improve\n", stderr);
        return 2;
    }

    // Without a display there is no selection to read: only standard input is left.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program's name, not the service arguments. It keeps a reference to this
    // count, so the variable must outlive app.
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    installTranslations();

    const QString text = selectedText(QGuiApplication::clipboard(), readStandardInput);
    if (!TextServices::acceptedText(text)) {
        std::fprintf(stderr, "quorvane: %s\n", qPrintable(tr("services.error_no_text")));
        return 1;
    }
    const QString program = QCoreApplication::applicationFilePath();
    // Started without arguments, the new process does not take the --service path again; being
    // detached, it outlives this command.
    const Outcome outcome = deliver(
        QDBusConnection::sessionBus(), *action, text, [program] { return QProcess::startDetached(program, {}); },
        std::chrono::seconds(20));
    if (!outcome.delivered) {
        std::fprintf(stderr, "quorvane: %s\n", qPrintable(outcome.message));
        return 1;
    }
    return 0;
}

} // namespace quorvane::ServiceCommand
