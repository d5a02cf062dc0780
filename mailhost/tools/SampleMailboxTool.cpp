// Writes the sample mailbox (two accounts and their Maildir folders) into a folder:
//   quorvane-mailhost-sample <folder>
// then `quorvane-mailhost --config <folder>/mailhost.json` opens it.
#include "mailhost/core/SampleMailbox.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvane-mailhost-sample <folder>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    QDir().mkpath(folder);
    QString error;
    if (!quorvane::mailhost::writeSampleMailbox(folder, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s/mailhost.json\n", qPrintable(folder));
    return 0;
}
