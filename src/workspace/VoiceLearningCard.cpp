/*
 * Presents the state of a StyleIndexerStatus to QML as read-only properties. Nothing is cached:
 * each getter asks the status when called, and the status's separate signals are all joined into
 * the one changed(). The status is held through a QPointer, so once it is destroyed the getters
 * fall back to empty or idle values. start() and stop() only pass a request to WorkspaceHost;
 * their effect shows here when the status itself changes.
 */
#include "workspace/VoiceLearningCard.h"

#include "style/StyleIndexerStatus.h"
#include "workspace/WorkspaceHost.h"

#include <algorithm>

namespace quorvane {

VoiceLearningCard::VoiceLearningCard(StyleIndexerStatus& status, QObject* parent)
    : QObject(parent)
    , m_status(&status)
{
    // A property that reads another value of the status needs that value's signal in this list, or
    // the page keeps showing the old one.
    for (auto signal : {&StyleIndexerStatus::isRunningChanged, &StyleIndexerStatus::statusTextChanged,
                        &StyleIndexerStatus::progressCurrentChanged, &StyleIndexerStatus::progressTotalChanged,
                        &StyleIndexerStatus::latestSampleSentenceChanged, &StyleIndexerStatus::lastIndexedAtChanged,
                        &StyleIndexerStatus::lastErrorChanged})
        connect(&status, signal, this, &VoiceLearningCard::changed);
}

bool VoiceLearningCard::running() const
{
    return m_status && m_status->isRunning();
}

bool VoiceLearningCard::indeterminate() const
{
    // running() is asked first and is false without a status, which is what makes the dereference
    // after it valid.
    return running() && m_status->progressTotal() <= 0;
}

QString VoiceLearningCard::statusLine() const
{
    return m_status ? m_status->runningText() : QString();
}

double VoiceLearningCard::progressValue() const
{
    return m_status ? double(m_status->progressCurrent()) : 0.0;
}

double VoiceLearningCard::progressMaximum() const
{
    // At least 1, so a bar never gets an empty range: a total of 0 gives a maximum of 1, a total
    // of 40 gives 40.
    return m_status ? double(std::max(m_status->progressTotal(), 1)) : 1.0;
}

QString VoiceLearningCard::counterText() const
{
    return m_status ? m_status->counterText() : QString();
}

QString VoiceLearningCard::sentenceText() const
{
    return m_status ? m_status->quotedSampleSentence() : QString();
}

QString VoiceLearningCard::lastIndexedText() const
{
    return m_status ? m_status->lastIndexedText() : QString();
}

QString VoiceLearningCard::errorText() const
{
    return m_status ? m_status->lastErrorText() : QString();
}

bool VoiceLearningCard::hasError() const
{
    return !errorText().isEmpty();
}

void VoiceLearningCard::start()
{
    WorkspaceHost::requestReindex();
}

void VoiceLearningCard::stop()
{
    WorkspaceHost::requestReindexStop();
}

} // namespace quorvane
