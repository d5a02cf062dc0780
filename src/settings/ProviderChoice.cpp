/*
 * Tests only whether the key is stored, so a choice equal to the built-in default still counts.
 */
#include "settings/ProviderChoice.h"

#include "platform/DefaultsStore.h"
#include "settings/AppSettings.h"

namespace quorvane {

bool hasChosenProvider(const AppSettings& settings)
{
    return settings.defaults().contains(QStringLiteral("activeProvider"));
}

} // namespace quorvane
