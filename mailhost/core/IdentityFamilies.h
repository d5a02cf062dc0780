#pragma once

#include "mailhost/core/ScriptEndpoint.h"

namespace quorvane::mailhost {

// The user's identity ("accountIdentities", no params): for each address of each account,
// in order, the address, "<<F>>", the account's full name (empty when it has none) and
// "<<R>>".
void addIdentityFamilies(ScriptEndpoint& endpoint);

} // namespace quorvane::mailhost
