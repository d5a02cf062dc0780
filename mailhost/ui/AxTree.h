#pragma once

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

namespace quorvane::mailhost {

class WindowRegistry;

// The outcome of an accessibility call: a JSON value, or an error name and text.
struct AxResult {
    nlohmann::json value;
    QString error; // empty on success: "InvalidElement", "AttributeUnsupported",
                   // "NotSettable", "IllegalArgument", "ActionUnsupported", "NoValue"
    QString message;
    bool ok() const { return error.isEmpty(); }
    static AxResult fail(const QString& error, const QString& message) { return {nullptr, error, message}; }
};

// An accessibility-like element tree over the host's windows. Elements are named by
// 64-bit ids that stay valid as long as the thing they name exists (id 1 is the
// application); an id is never reused. Ranges count UTF-16 units.
//
// Values are JSON: text, booleans and numbers as themselves; an element as
// {"element": id}; a range as {"location": n, "length": n}; a text marker as
// {"textMarker": n}; a marker range as {"textMarkerRange": [start, end]}; no value as null.
class AxTree : public QObject {
    Q_OBJECT
public:
    static constexpr quint64 kApplication = 1;

    explicit AxTree(WindowRegistry* windows, QObject* parent = nullptr);

    quint64 elementFor(QWidget* widget);

    QStringList attributeNames(quint64 element);
    AxResult attribute(quint64 element, const QString& name);
    AxResult isSettable(quint64 element, const QString& name);
    AxResult setAttribute(quint64 element, const QString& name, const nlohmann::json& value);
    QStringList parameterizedAttributeNames(quint64 element);
    AxResult parameterizedAttribute(quint64 element, const QString& name, const nlohmann::json& parameter);
    QStringList actionNames(quint64 element);
    AxResult performAction(quint64 element, const QString& action);
    bool exists(quint64 element) const;

private:
    struct Ref {
        enum class Kind { Application, Widget, Token, Accessible } kind = Kind::Widget;
        QPointer<QWidget> widget; // the widget, the recipient field of a token, or the
                                  // widget whose accessible child an Accessible is
        int tokenIndex = -1;
        // Accessible: the interface's id and the object it was made for (an item of a
        // plug-in's Qt Quick view), so a reused id never names another object.
        QAccessible::Id accessibleId = 0;
        QPointer<QObject> accessibleObject;
    };
    struct Tokens {
        QString text;
        QList<quint64> ids;
    };
    const Ref* resolve(quint64 element) const;
    QString role(const Ref& ref) const;
    QList<quint64> children(const Ref& ref, quint64 self);
    nlohmann::json parentOf(const Ref& ref);
    QList<quint64> tokensOf(QWidget* field, quint64 fieldId);
    QWidget* focusedWidget() const;
    quint64 exposedElementFor(QWidget* widget);
    QString tokenValue(const Ref& ref) const;
    QAccessibleInterface* accessibleOf(const Ref& ref) const;
    quint64 elementForAccessible(QAccessibleInterface* iface, QWidget* owner);
    QList<quint64> accessibleChildren(QAccessibleInterface* iface, QWidget* owner);
    AxResult accessibleAttribute(const Ref& ref, quint64 element, const QString& name);

    WindowRegistry* m_windows;
    quint64 m_next = 2;
    QHash<quint64, Ref> m_refs;
    QHash<const QWidget*, quint64> m_ids;
    QHash<quint64, Tokens> m_tokens; // per recipient field
    QHash<QAccessible::Id, quint64> m_accessibleIds;
};

nlohmann::json axElement(quint64 id);

} // namespace quorvane::mailhost
