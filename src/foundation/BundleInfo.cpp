/*
 * Wraps the two version macros, compiled in as UTF-8 text, in optionals; main() builds a new value
 * each call.
 */
#include "foundation/BundleInfo.h"

namespace quorvane {

namespace {

std::optional<QString> present(const char* value)
{
    const QString text = QString::fromUtf8(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

BundleInfo BundleInfo::main()
{
    return BundleInfo{present(QUORVANE_SHORT_VERSION), present(QUORVANE_BUILD_NUMBER)};
}

} // namespace quorvane
