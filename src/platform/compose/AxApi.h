#pragma once

// The mail program's accessibility tree as the compose-window bridge reads and changes
// it: elements named by number, attribute values as JSON (see mailhost/README.md for the
// value forms). Every call may block briefly and is made off the main thread.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvane {

using AxElement = quint64;

class AxApi {
public:
    virtual ~AxApi() = default;

    // The mail program's application element; none when it is not running.
    virtual std::optional<AxElement> mailApplication() = 0;
    // Whether one of the mail program's windows is the active window.
    virtual bool mailIsFrontmost() = 0;
    // Asks the mail program to come to the front; does not wait.
    virtual void activateMail() = 0;

    // An attribute's value (JSON null when the element has no value for it); none when the
    // element or the attribute cannot be read.
    virtual std::optional<nlohmann::json> attribute(AxElement element, const QString& name) = 0;
    // False also when the question cannot be answered.
    virtual bool isSettable(AxElement element, const QString& name) = 0;
    virtual bool setAttribute(AxElement element, const QString& name, const nlohmann::json& value) = 0;
    virtual QStringList parameterizedAttributeNames(AxElement element) = 0;
    virtual std::optional<nlohmann::json> parameterizedAttribute(AxElement element, const QString& name,
                                                                 const nlohmann::json& parameter) = 0;
};

// {"element": id} and back; none for anything else.
nlohmann::json axElementValue(AxElement element);
std::optional<AxElement> axElementFrom(const nlohmann::json& value);

} // namespace quorvane
