#pragma once

#include "mailhost/core/ScriptEndpoint.h"

#include <QStringList>

namespace quorvane::mailhost {

// A request's parameters, read strictly: a missing or mistyped required value fails the
// request (ScriptFailure) instead of standing in as a default.
QString requiredText(const nlohmann::json& params, const char* key);
qint64 requiredInteger(const nlohmann::json& params, const char* key);
bool requiredBool(const nlohmann::json& params, const char* key);
const nlohmann::json& requiredObject(const nlohmann::json& params, const char* key);
const nlohmann::json& requiredArray(const nlohmann::json& params, const char* key);
// The texts of an array parameter; anything else counts as no texts.
QStringList textList(const nlohmann::json& params, const char* key);

} // namespace quorvane::mailhost
