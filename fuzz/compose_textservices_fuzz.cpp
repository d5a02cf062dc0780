// Feeds arbitrary bytes, as a text-services request from another program (a method or
// command name and the selected text, split at the first NUL), to the checks the assistant
// runs before any model is asked. They must accept anything, name an action only for an
// exact known name, and pass on only trimmed, non-blank text taken from the request.
#include "compose/TextServices.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(QChar(0));
    const QString name = cut < 0 ? input : input.left(cut);
    const QString text = cut < 0 ? input : input.mid(cut + 1);

    if (const auto action = TextServices::actionFromBusMethodName(name))
        if (TextServices::busMethodName(*action) != name)
            std::abort();
    if (const auto action = TextServices::actionFromCommandName(name))
        if (TextServices::commandName(*action) != name)
            std::abort();
    if (const std::optional<QString> accepted = TextServices::acceptedText(text)) {
        if (accepted->isEmpty() || *accepted != accepted->trimmed() || !text.contains(*accepted))
            std::abort();
    } else if (!text.trimmed().isEmpty()) {
        std::abort();
    }
    return 0;
}
