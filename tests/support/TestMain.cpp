// The one gtest main of every test executable: a real QApplication (offscreen unless
// the test runs under Xvfb), so that Qt objects, event loops and QML work in tests.
#include "foundation/Allocator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

int main(int argc, char** argv)
{
    quorvane::keepAllocatorResponsive();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuorvaneTests"));
    return RUN_ALL_TESTS();
}
