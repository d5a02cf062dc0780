// Feeds arbitrary argument lists (one per line) to the provider options' parser: it must
// never fail, and a refusal must never repeat a key given as an argument's value.
#include "app/ProviderOptions.h"

#include <cstdint>
#include <cstdlib>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments{QStringLiteral("quorvane")};
    arguments << text.split(u'\n');
    const auto parsed = quorvane::parseProviderOptions(arguments);
    if (const QString* refusal = std::get_if<QString>(&parsed)) {
        for (const QString& argument : arguments) {
            for (const QLatin1String name : {QLatin1String("--api-key="), QLatin1String("--key=")}) {
                const QString value = argument.startsWith(name) ? argument.mid(name.size()) : QString();
                if (value.size() >= 4 && refusal->contains(value))
                    std::abort();
            }
        }
    }
    return 0;
}
