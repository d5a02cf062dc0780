/*
 * Hosts a QML scene in a QQuickView for a test and gathers its warnings into one list, fed by the
 * Qt message handler, the engine's warnings signal and the errors of a failed load. What is still
 * in the list at destruction becomes a gtest failure. The sink and the previous handler are single
 * globals, so only one harness may live at a time; handlerMutex guards them and the list.
 */
#include "QmlHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <mutex>

namespace quorvane::test {

namespace {

// Qt routes QML runtime warnings (binding errors, type errors) through the message
// handler, not always through QQmlEngine::warnings; catch both.
std::mutex handlerMutex;
QStringList* activeSink = nullptr;
QtMessageHandler previousHandler = nullptr;

void harnessMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard lock(handlerMutex);
        // Either sign is enough: "Main.qml:12: TypeError" logged under the category "default"
        // still counts.
        const bool fromQml = context.category && QByteArray(context.category).startsWith("qml");
        const bool looksQml = message.contains(QLatin1String(".qml:")) || message.startsWith(QLatin1String("qrc:"));
        if (activeSink && type >= QtWarningMsg && (fromQml || looksQml)) {
            activeSink->append(message);
            return;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

QmlHarness::QmlHarness()
    : view_(std::make_unique<QQuickView>())
{
    std::lock_guard lock(handlerMutex);
    activeSink = &warnings_;
    previousHandler = qInstallMessageHandler(harnessMessageHandler);
    // Otherwise the engine would also log each error through the message handler, and it would be
    // recorded twice.
    view_->engine()->setOutputWarningsToStandardError(false);
    QObject::connect(view_->engine(), &QQmlEngine::warnings, view_->engine(), [this](const QList<QQmlError>& errors) {
        std::lock_guard lock(handlerMutex);
        for (const QQmlError& error : errors)
            warnings_.append(error.toString());
    });
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
}

QmlHarness::~QmlHarness()
{
    // The view goes first, while the handler and the list still exist, so warnings from teardown
    // are recorded too. It must happen outside the lock, which those warnings take themselves.
    view_.reset();
    QStringList leftover;
    {
        std::lock_guard lock(handlerMutex);
        qInstallMessageHandler(previousHandler);
        activeSink = nullptr;
        leftover = warnings_;
    }
    if (!leftover.isEmpty())
        ADD_FAILURE() << "QML warnings:\n" << leftover.join(QLatin1Char('\n')).toStdString();
}

// Call before load(), or bindings that use the name are evaluated without it and warn. The context
// does not own the object.
void QmlHarness::setContextProperty(const QString& name, QObject* object)
{
    view_->rootContext()->setContextProperty(name, object);
}

void QmlHarness::setContextProperty(const QString& name, const QVariant& value)
{
    view_->rootContext()->setContextProperty(name, value);
}

void QmlHarness::addImportPath(const QString& path)
{
    view_->engine()->addImportPath(path);
}

bool QmlHarness::load(const QUrl& url, QSize size)
{
    view_->resize(size);
    view_->setSource(url);
    if (view_->status() != QQuickView::Ready) {
        std::lock_guard lock(handlerMutex);
        for (const QQmlError& error : view_->errors())
            warnings_.append(error.toString());
        return false;
    }
    view_->show();
    // Also false when the window is not exposed before the wait times out.
    return QTest::qWaitForWindowExposed(view_.get());
}

bool QmlHarness::load(const QString& path, QSize size)
{
    return load(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), size);
}

QQuickItem* QmlHarness::rootItem() const
{
    return view_->rootObject();
}

QQuickItem* QmlHarness::findItem(const QString& objectName) const
{
    QQuickItem* root = rootItem();
    if (!root)
        return nullptr;
    // findChild() searches descendants only, so the root is compared by itself.
    if (root->objectName() == objectName)
        return root;
    return root->findChild<QQuickItem*>(objectName);
}

QImage QmlHarness::grab()
{
    QCoreApplication::processEvents();
    return view_->grabWindow();
}

bool QmlHarness::grabToPng(const QString& path)
{
    const QImage image = grab();
    return !image.isNull() && image.save(path, "PNG");
}

QStringList QmlHarness::takeWarnings()
{
    // Delivers pending events before locking, since a warning they raise needs the same mutex.
    QCoreApplication::processEvents();
    std::lock_guard lock(handlerMutex);
    return std::exchange(warnings_, {});
}

} // namespace quorvane::test
