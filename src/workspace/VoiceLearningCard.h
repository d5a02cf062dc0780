#pragma once

// The voice studio's learning card over style learning's status: the running row (a spinner
// and the status line while the total is unknown, else a bar with "current / total"), the
// latest sample sentence, the stop button; or, while idle, the start button and when the last
// run committed; and the last error. Start and stop go to the application through the
// workspace's host. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvane {

class StyleIndexerStatus;

class VoiceLearningCard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(double progressMaximum READ progressMaximum NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(QString sentenceText READ sentenceText NOTIFY changed)
    Q_PROPERTY(QString lastIndexedText READ lastIndexedText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)

public:
    explicit VoiceLearningCard(StyleIndexerStatus& status, QObject* parent = nullptr);

    bool running() const;
    // Running without a known total.
    bool indeterminate() const;
    QString statusLine() const;
    double progressValue() const;
    double progressMaximum() const;
    QString counterText() const;
    QString sentenceText() const;
    QString lastIndexedText() const;
    QString errorText() const;
    bool hasError() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void changed();

private:
    QPointer<StyleIndexerStatus> m_status;
};

} // namespace quorvane
