#pragma once

// What the scratchpad's view shows and does, over one ScratchpadModel of its own: the seven
// rewrite and compose actions (their fixed English instructions go to the model as they
// stand), the shared templates, which buttons are usable while something runs, the progress
// and error lines, Copy (the untrimmed text) and the diff sheet of a finished rewrite. The
// view decides nothing itself. Main thread.

#include "workspace/ScratchpadDiffSheet.h"
#include "workspace/ScratchpadModel.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quorvane {

class TemplateStore;

struct ScratchpadAction {
    const char* labelKey;
    const char* symbol;
    QString intent;
    bool useStyle = false;
    bool validateRewrite = true;
};

class ScratchpadViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QVariantList rewriteActions READ rewriteActionRows CONSTANT)
    Q_PROPERTY(QVariantList composeActions READ composeActionRows CONSTANT)
    Q_PROPERTY(QAbstractListModel* templates READ templates CONSTANT)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool undoEnabled READ undoEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool placeholderShown READ placeholderShown NOTIFY stateChanged)
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY stateChanged)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QObject* diffSheet READ diffSheetObject NOTIFY diffSheetChanged)

public:
    // The five rewrites, then the two compose actions.
    static const QList<ScratchpadAction>& actions();
    static constexpr qsizetype rewriteActionCount = 5;

    struct Environment {
        ScratchpadModel::Environment model;
        // The templates offered in the sidebar; the shared store when null.
        TemplateStore* templates = nullptr;
        // Clears the clipboard and puts the plain text on it; the desktop clipboard when empty.
        std::function<bool(const QString&)> copyText;
    };

    explicit ScratchpadViewModel(Environment environment, QObject* parent = nullptr);
    explicit ScratchpadViewModel(QObject* parent = nullptr);
    ~ScratchpadViewModel() override;

    ScratchpadModel& model() const { return *m_model; }
    QObject* modelObject() const;
    static QVariantMap texts();
    static QVariantList rewriteActionRows();
    static QVariantList composeActionRows();
    QAbstractListModel* templates() const;

    bool actionsEnabled() const { return !m_model->isBusy(); }
    bool sendEnabled() const;
    bool undoEnabled() const { return m_model->canUndo(); }
    bool placeholderShown() const { return m_model->text().isEmpty(); }
    bool progressShown() const { return m_model->isBusy(); }
    QString progressLabel() const;
    QString errorText() const { return m_model->lastErrorText(); }
    ScratchpadDiffSheet* diffSheet() const { return m_sheet; }
    QObject* diffSheetObject() const;

    // The action at this index of actions(); nothing while busy or for an unknown index.
    Q_INVOKABLE void runAction(int index);
    // The template with this id replaces the whole text (undoable); usable while busy.
    Q_INVOKABLE void useTemplate(const QString& id);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void send();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void stop();
    // The diff sheet's two choices; any dismissal keeps.
    Q_INVOKABLE void applyDiff();
    Q_INVOKABLE void keepDiff();

Q_SIGNALS:
    void stateChanged();
    void diffSheetChanged();

private:
    void pendingChanged();

    Environment m_env;
    ScratchpadModel* m_model;
    QPointer<ScratchpadDiffSheet> m_sheet;
};

} // namespace quorvane
