// Whatever the user copies reaches the key finder: any text must be scanned without fault,
// and a key it returns must be a piece of the text that passes the shape test on its own.

#include "onboarding/GroqKeyShape.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> key = GroqKeyShape::firstGroqKey(text);
    if (key) {
        if (!text.contains(*key) || !GroqKeyShape::looksLikeGroqKey(*key) || *key != key->trimmed())
            std::abort();
    }
    const GroqCatch next = GroqCatchMachine::manualSubmit(GroqCatch::watching(), text);
    if (next.state == GroqCatch::State::caught && !GroqKeyShape::looksLikeGroqKey(next.key))
        std::abort();
    return 0;
}
