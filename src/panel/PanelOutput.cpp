#include "panel/PanelOutput.h"

#include "drafting/DraftRewrite.h"
#include "drafting/InlineDiffView.h"
#include "drafting/PanelModelSupport.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Localization.h"
#include "panel/OneShotScheduler.h"
#include "panel/PanelContext.h"
#include "panel/PanelView.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// The size above which a text item draws only the lines in view, as it does by itself for
// text it is given whole.
constexpr int largeText = 10000;

// The document's text as the model holds it: block ends are line feeds, no-break spaces stay.
QString documentText(const QTextDocument& document)
{
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

PanelOutput::PanelOutput(PanelView& view, PanelViewModel& model, OneShotScheduler* scheduler,
                         std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_scheduler(scheduler)
    , m_now(std::move(now))
{
    m_state = compute();
    PanelView::refreshOnEveryModelChange(m_vm, this);
    connect(&m_vm, &PanelViewModel::streamingOutputAppended, this, &PanelOutput::outputAppended);
    connect(&m_vm, &PanelViewModel::streamingOutputChanged, this, &PanelOutput::outputChanged);
    connect(&m_vm, &PanelViewModel::isStreamingChanged, this, [this] {
        // What waits when the run ends goes out at once unless a piece went out in this
        // frame; the editor opens only once the whole answer is shown.
        if (!m_vm.isStreaming() && !m_coolingDown)
            flush();
    });
    connect(&m_view, &PanelView::showDraftDiffChanged, this, [this] {
        if (m_view.showDraftDiff())
            recomputeDiff();
        else if (!std::exchange(m_diff, {}).isEmpty())
            Q_EMIT diffChanged();
    });
}

PanelOutput::~PanelOutput() = default;

QVariantMap PanelOutput::texts()
{
    QVariantMap map;
    for (const char* key :
         {"panel.output_edited", "panel.empty_output", "panel.stop", "a11y.panel_stop", "panel.review_changes",
          "panel.review_changes_title", "panel.review_removed", "panel.review_added", "panel.simple_more",
          "panel.simple_more_help", "panel.output_editor", "common.close"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

PanelOutput::State PanelOutput::compute() const
{
    State s;
    const QString& output = m_vm.streamingOutput();
    const PanelAction action = m_vm.currentAction();
    s.streaming = m_vm.isStreaming();
    s.hasOutput = m_vm.isDone() || (s.streaming && !output.isEmpty());
    if (m_vm.isDone() && action != PanelAction::extractActions && !output.isEmpty() && !catchingUp()) {
        s.content = QStringLiteral("editor");
    } else if (output.isEmpty() && !s.streaming) {
        const bool noMessage = !m_vm.pinnedMessage() && !m_vm.liveMessage();
        s.content = noMessage && panelsupport::readsMessage(action) ? QStringLiteral("emptyState")
                                                                    : QStringLiteral("placeholder");
    } else if (action == PanelAction::extractActions) {
        s.content = QStringLiteral("actionItems");
    } else {
        s.content = QStringLiteral("text");
    }
    const std::optional<MailMessageRef>& written = m_vm.runtimeMessage();
    const std::optional<MailMessageRef>& selected = m_vm.liveMessage();
    if (written && selected && written->id != selected->id && !output.isEmpty())
        s.attribution = trFormat("panel.attribution_warning", PanelContext::displayName(written->sender),
                                 written->subject);
    s.shortened = s.hasOutput && m_vm.messageShortened();
    s.edited = m_vm.outputWasEdited();
    s.compare = m_vm.isDone() && action == PanelAction::improveDraft && m_vm.runtimeDraft.has_value()
        && !output.isEmpty();
    return s;
}

QString PanelOutput::shortenedText() const
{
    return quorvane::tr("panel.message_shortened");
}

void PanelOutput::refresh()
{
    State now = compute();
    // The text view is back (action items gave way to text): it shows the answer as it is now,
    // and the state follows from how much of it is shown.
    if (showsText(now) && m_text && std::exchange(m_stale, false) && m_vm.streamingOutput() != m_mirror) {
        replaceDocument(m_vm.streamingOutput());
        now = compute();
    }
    if (now == m_state)
        return;
    const bool compareGone = m_state.compare && !now.compare;
    m_state = std::move(now);
    Q_EMIT stateChanged();
    // The comparison hangs from its button: without the button it closes.
    if (compareGone)
        m_view.setShowDraftDiff(false);
}

bool PanelOutput::caretVisibleAt(const QDateTime& at)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double seconds = double(reference.msecsTo(at)) / 1000.0;
    const auto n = static_cast<qint64>(std::trunc(seconds * 2.2));
    return n % 2 == 0;
}

bool PanelOutput::caretVisibleNow() const
{
    return caretVisibleAt(m_now ? m_now() : QDateTime::currentDateTimeUtc());
}

void PanelOutput::stop()
{
    m_vm.cancelActiveStream();
    const PrewarmReplyState state = m_vm.prewarmState();
    PrewarmReplyTransition release{PrewarmReplyState::idle(), {}};
    if (state.kind == PrewarmReplyState::Case::ready)
        release.commands.append(PrewarmReplyCommand::close(state.messageID));
    m_vm.applyPrewarmTransition(release);
}

void PanelOutput::toggleCompare() { m_view.setShowDraftDiff(!m_view.showDraftDiff()); }

void PanelOutput::closeCompare() { m_view.setShowDraftDiff(false); }

void PanelOutput::revealFullLayout() { m_view.setRevealedFullPanelThisSession(true); }

// The shown answer.

void PanelOutput::attachTextDocument(QQuickTextDocument* document)
{
    attachTextDocument(document ? document->textDocument() : nullptr);
    m_textItem = document ? qobject_cast<QQuickItem*>(document->parent()) : nullptr;
    drawOnlyWhatIsInViewIfLarge();
}

void PanelOutput::attachTextDocument(QTextDocument* document)
{
    if (m_text)
        disconnect(m_text, nullptr, this, nullptr);
    m_text = document;
    m_pending.clear();
    if (!document)
        return;
    connect(document, &QTextDocument::contentsChanged, this, &PanelOutput::documentEdited);
    replaceDocument(m_vm.streamingOutput());
}

bool PanelOutput::catchingUp() const { return m_text && !m_pending.isEmpty(); }

bool PanelOutput::showsText(const State& state) { return state.content == u"text" || state.content == u"editor"; }

void PanelOutput::outputAppended(const QString& piece)
{
    // A hidden text view is not laid out piece by piece: it catches up when it is shown.
    if (!showsText(m_state)) {
        m_stale = true;
        return;
    }
    // Only a piece that extends what the document will hold is appended; anything else is a
    // new text, written whole when the change arrives.
    if (!m_text || m_mirror.size() + piece.size() != m_vm.streamingOutput().size())
        return;
    m_mirror += piece;
    m_pending += piece;
    m_appendSeen = true;
    requestFlush();
}

void PanelOutput::outputChanged()
{
    const bool appended = std::exchange(m_appendSeen, false);
    if (!showsText(m_state)) {
        m_stale = true;
    } else if (!appended && m_text && m_vm.streamingOutput() != m_mirror)
        replaceDocument(m_vm.streamingOutput());
    // An open comparison follows the edited answer.
    if (!m_vm.isStreaming())
        diffWanted();
}

void PanelOutput::requestFlush()
{
    if (!m_scheduler) {
        flush();
        return;
    }
    if (m_flushScheduled || m_coolingDown)
        return;
    // The first piece goes out with the next turn of the event loop, so that the pieces of
    // one network read land together; later ones wait for the end of the frame.
    m_flushScheduled = true;
    m_scheduler->schedule(std::chrono::milliseconds(0), this, [this] { flush(); });
}

void PanelOutput::flush()
{
    m_flushScheduled = false;
    if (m_pending.isEmpty() || !m_text)
        return;
    qsizetype length = m_pending.size();
    if (m_scheduler && length > charactersPerFrame) {
        length = charactersPerFrame;
        // Never between the halves of a surrogate pair or of a CR LF.
        if (m_pending.at(length - 1).isHighSurrogate() || (m_pending.at(length - 1) == u'\r' && m_pending.at(length) == u'\n'))
            --length;
    }
    m_writing = true;
    // Streamed text is not the user's to undo.
    const bool undo = m_text->isUndoRedoEnabled();
    m_text->setUndoRedoEnabled(false);
    QTextCursor end(m_text);
    end.movePosition(QTextCursor::End);
    end.insertText(m_pending.left(length));
    m_pending.remove(0, length);
    m_text->setUndoRedoEnabled(undo);
    m_writing = false;
    documentWritten();
    // A finished answer that has caught up opens as the editor.
    if (m_pending.isEmpty() && m_vm.isDone())
        refresh();
    if (!m_scheduler || m_coolingDown)
        return;
    m_coolingDown = true;
    m_scheduler->schedule(frameInterval, this, [this, pace = m_pace] {
        if (pace != m_pace)
            return;
        m_coolingDown = false;
        flush();
    });
}

void PanelOutput::replaceDocument(const QString& text)
{
    m_pending.clear();
    m_mirror = text;
    if (!m_text)
        return;
    // Only what differs from the shown text is written again: a finished answer usually
    // differs from the streamed one by a trimmed end, and laying out a long answer anew would
    // stall a frame. The rest is written like streamed pieces.
    const QString shown = documentText(*m_text);
    const auto differ = std::mismatch(shown.cbegin(), shown.cend(), text.cbegin(), text.cend());
    const qsizetype common = differ.first - shown.cbegin();
    m_writing = true;
    // A new answer starts a new edit history.
    m_text->setUndoRedoEnabled(false);
    if (common < shown.size()) {
        QTextCursor tail(m_text);
        tail.setPosition(int(common));
        tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        tail.removeSelectedText();
        documentWritten();
    }
    m_text->setUndoRedoEnabled(true);
    m_writing = false;
    m_pending = text.mid(common);
    // A new text is not held back by the pace of the one before.
    ++m_pace;
    m_coolingDown = false;
    flush();
}

void PanelOutput::documentWritten()
{
    ++m_documentWrites;
    drawOnlyWhatIsInViewIfLarge();
}

void PanelOutput::drawOnlyWhatIsInViewIfLarge()
{
    // A text item draws every line of its document anew for each change unless it knows to
    // draw only the lines in view, which it decides by itself only for text given whole.
    if (!m_textItem || !m_text)
        return;
    // Setting the flag walks the item's ancestors each time, so only a change sets it.
    const bool large = m_text->characterCount() > largeText;
    if (m_textItem->flags().testFlag(QQuickItem::ItemObservesViewport) != large)
        m_textItem->setFlag(QQuickItem::ItemObservesViewport, large);
}

void PanelOutput::documentEdited()
{
    if (m_writing || !m_text)
        return;
    const QString text = documentText(*m_text);
    if (text == m_mirror)
        return;
    m_mirror = text;
    m_pending.clear();
    m_vm.editOutput(text);
    // While streaming the model keeps its text: the view shows that one again.
    if (m_vm.streamingOutput() != m_mirror)
        replaceDocument(m_vm.streamingOutput());
}

// The comparison.

void PanelOutput::attachDiffDocument(QQuickTextDocument* document)
{
    attachDiffDocument(document ? document->textDocument() : nullptr);
}

void PanelOutput::attachDiffDocument(QTextDocument* document)
{
    m_diffDocument = document;
    if (m_diffDocument)
        InlineDiffView::write(*m_diffDocument, m_diff);
}

void PanelOutput::diffWanted()
{
    if (!m_view.showDraftDiff())
        return;
    if (!m_scheduler) {
        recomputeDiff();
        return;
    }
    const quint64 request = ++m_diffRequest;
    m_scheduler->schedule(diffDebounce, this, [this, request] {
        if (request == m_diffRequest && m_view.showDraftDiff())
            recomputeDiff();
    });
}

void PanelOutput::recomputeDiff()
{
    ++m_diffRequest;
    const QString original =
        m_vm.runtimeDraft ? Actions::rewriteScope(m_vm.runtimeDraft->content).rewritableText : QString();
    m_diff = InlineDiff::compute(original, m_vm.streamingOutput());
    if (m_diffDocument)
        InlineDiffView::write(*m_diffDocument, m_diff);
    Q_EMIT diffChanged();
}

} // namespace quorvane
