#include "settingsui/providers/KeyringLanes.h"

namespace quorvane {

KeyringLanes::~KeyringLanes() = default;

SerialQueue& KeyringLanes::lane(AIProviderKind kind)
{
    std::unique_ptr<SerialQueue>& queue = m_lanes[static_cast<std::size_t>(kind)];
    if (!queue)
        queue = std::make_unique<SerialQueue>(QStringLiteral("keyring.") + rawValue(kind));
    return *queue;
}

} // namespace quorvane
