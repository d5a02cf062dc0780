/*
 * Converts chat roles to and from their text names, with rawValue as the one table behind both
 * directions.
 */
#include "providers/AIMessage.h"

namespace quorvane {

QString AIMessage::rawValue(Role role)
{
    switch (role) {
    case Role::system:
        return QStringLiteral("system");
    case Role::user:
        return QStringLiteral("user");
    case Role::assistant:
        return QStringLiteral("assistant");
    }
    return {};
}

std::optional<AIMessage::Role> AIMessage::roleFromRawValue(const QString& raw)
{
    // A new role must join this list too, or its name won't parse.
    for (Role role : {Role::system, Role::user, Role::assistant}) {
        if (raw == rawValue(role))
            return role;
    }
    return std::nullopt;
}

} // namespace quorvane
