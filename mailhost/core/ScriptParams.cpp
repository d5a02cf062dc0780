/*
 * Reads typed values out of a request's JSON parameters. The strict readers all pass through one
 * helper that tests presence and type, then convert or hand on what it found. textList is the
 * lenient reader: it skips what does not fit and throws no ScriptFailure.
 */
#include "mailhost/core/ScriptParams.h"

namespace quorvane::mailhost {

namespace {

const nlohmann::json& required(const nlohmann::json& params, const char* key, bool (nlohmann::json::*is)() const noexcept)
{
    // The order matters: the const operator[] needs an object that already holds the key. An
    // explicit null is present but fails the type test, so it is reported as missing too.
    if (!params.is_object() || !params.contains(key) || !(params[key].*is)())
        throw ScriptFailure(QStringLiteral("missing parameter %1").arg(QLatin1String(key)));
    return params[key];
}

} // namespace

QString requiredText(const nlohmann::json& params, const char* key)
{
    return QString::fromStdString(required(params, key, &nlohmann::json::is_string).get<std::string>());
}

qint64 requiredInteger(const nlohmann::json& params, const char* key)
{
    // Nothing is coerced: 5.0 is held as a float and "5" as a string, so both are refused.
    return required(params, key, &nlohmann::json::is_number_integer).get<qint64>();
}

bool requiredBool(const nlohmann::json& params, const char* key)
{
    return required(params, key, &nlohmann::json::is_boolean).get<bool>();
}

const nlohmann::json& requiredObject(const nlohmann::json& params, const char* key)
{
    return required(params, key, &nlohmann::json::is_object);
}

const nlohmann::json& requiredArray(const nlohmann::json& params, const char* key)
{
    return required(params, key, &nlohmann::json::is_array);
}

QStringList textList(const nlohmann::json& params, const char* key)
{
    QStringList list;
    if (params.is_object() && params.contains(key) && params[key].is_array())
        for (const nlohmann::json& item : params[key])
            if (item.is_string())
                list << QString::fromStdString(item.get<std::string>());
    return list;
}

} // namespace quorvane::mailhost
