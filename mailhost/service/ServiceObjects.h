#pragma once

#include "mailhost/service/MailHostService.h"

#include <QList>
#include <QStringList>

namespace quorvane::mailhost {

class ControlObject : public ServiceObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.MailHost")
public:
    using ServiceObject::ServiceObject;

public Q_SLOTS:
    QString Accounts();
    QString Mailboxes(const QString& accountId);
    QString Messages(const QString& accountId, const QString& mailbox);
    QString Message(qlonglong id);
    QList<qlonglong> Selection();
    void SetSelection(const QList<qlonglong>& ids);
    // Where the message's row shows in the viewer, on the screen: {"x","y","width","height"}
    // (its mailbox is shown first), or {} when it cannot be shown. What a user would click.
    QString MessageRowGeometry(qlonglong id);
    qulonglong OpenReply(qlonglong id, bool replyAll);
    qulonglong OpenNewMessage(const QStringList& to, const QString& subject, const QString& body);
    QString ComposeWindows();
    qlonglong SaveDraft(qulonglong window);
    qlonglong MoveMessage(qlonglong id, const QString& mailbox);
    QString IndexingState();
    void Activate();
    // Asks the host to quit as a user would; false when it refuses.
    bool Quit();
    bool IsFrontmost();
    QString AutomationConsent(bool askIfNeeded);
    void ResetConsent(const QString& service, const QString& client);
    void PresetConsent(const QString& service, const QString& client, bool granted);
    void ShowSettings(const QString& pane);
    // The host's version, like a program's bundle version: asked by anyone, no consent.
    QString Version();

Q_SIGNALS:
    void IndexingProgress(int done, int total);
    void IndexingFinished();
    void SelectionChanged();
};

class ScriptsObject : public ServiceObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.MailHost.Scripts")
public:
    using ServiceObject::ServiceObject;

public Q_SLOTS:
    QString Run(const QString& request, double budgetSeconds);
    QStringList Families();
};

class AccessibilityObject : public ServiceObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.MailHost.Accessibility")
public:
    using ServiceObject::ServiceObject;

public Q_SLOTS:
    bool IsTrusted(bool prompt);
    qulonglong Application();
    QStringList AttributeNames(qulonglong element);
    QString AttributeValue(qulonglong element, const QString& attribute);
    bool IsAttributeSettable(qulonglong element, const QString& attribute);
    void SetAttributeValue(qulonglong element, const QString& attribute, const QString& value);
    QStringList ParameterizedAttributeNames(qulonglong element);
    QString ParameterizedAttributeValue(qulonglong element, const QString& attribute, const QString& parameter);
    QStringList ActionNames(qulonglong element);
    void PerformAction(qulonglong element, const QString& action);
};

class KeysObject : public ServiceObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.MailHost.Keys")
public:
    using ServiceObject::ServiceObject;

public Q_SLOTS:
    bool Post(int key, int modifiers);
};

} // namespace quorvane::mailhost
