// Feeds arbitrary bytes to the desktop-entry reader (entries come from whatever packages
// put in the applications folders): parsing and splitting Exec must never fail, and any
// text read as a value must come back unchanged as one program after quoting and escaping.
#include "platform/desktopentry/DesktopEntry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quorvane::DesktopEntry;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entry = DesktopEntry::parse(bytes)) {
        for (const char* key : {"Exec", "TryExec", "Name", "Type", "Hidden"})
            DesktopEntry::execArguments(entry->value(QString::fromLatin1(key)));
    }

    const QString program = QString::fromUtf8(bytes);
    const QByteArray file = "[Desktop Entry]\nExec="
                            + DesktopEntry::escapeValue(DesktopEntry::quoteExecArgument(program)).toUtf8() + "\n";
    const auto written = DesktopEntry::parse(file);
    if (!written || DesktopEntry::execArguments(written->value(QStringLiteral("Exec"))) != QStringList{program})
        std::abort();
    return 0;
}
