#pragma once

// The reply window the panel opens ahead of an insert: its states, the commands a change of
// state asks for, and the transitions. Pure: callers store the state and carry out the
// commands.

#include <QString>

#include <QList>
#include <variant>

namespace quorvane {

struct PrewarmReplyState {
    enum class Case { idle, pending, ready, consumed };
    Case kind = Case::idle;
    // The RFC Message-ID and reply scope of pending and ready; empty otherwise.
    QString messageID;
    bool replyAll = false;

    static PrewarmReplyState idle() { return {}; }
    static PrewarmReplyState consumed() { return {Case::consumed, {}, false}; }
    static PrewarmReplyState pending(QString id, bool all) { return {Case::pending, std::move(id), all}; }
    static PrewarmReplyState ready(QString id, bool all) { return {Case::ready, std::move(id), all}; }

    bool operator==(const PrewarmReplyState&) const = default;
};

struct PrewarmReplyCommand {
    enum class Case { open, close, reuseFastPath };
    Case kind = Case::close;
    QString messageID;
    // Only for open.
    bool replyAll = false;

    static PrewarmReplyCommand open(QString id, bool all) { return {Case::open, std::move(id), all}; }
    static PrewarmReplyCommand close(QString id) { return {Case::close, std::move(id), false}; }
    static PrewarmReplyCommand reuseFastPath(QString id) { return {Case::reuseFastPath, std::move(id), false}; }

    bool operator==(const PrewarmReplyCommand&) const = default;
};

struct PrewarmReplyTransition {
    PrewarmReplyState state;
    QList<PrewarmReplyCommand> commands;

    bool operator==(const PrewarmReplyTransition&) const = default;
};

namespace PrewarmReplyMachine {

// A generation starts: `eligible` when the setting is on, the action is a reply and its
// message is known; the target is that message and the reply scope.
PrewarmReplyTransition generationStarted(const PrewarmReplyState& state, bool eligible, const QString& messageID,
                                         bool replyAll);
// The open of (messageID, replyAll) finished. Only the exact pending state becomes ready;
// otherwise a window that did open is closed again. A failure ends a pending state for that
// message whatever its reply scope.
PrewarmReplyTransition openFinished(const PrewarmReplyState& state, const QString& messageID, bool replyAll,
                                    bool succeeded);
// The window is no longer wanted (panel closed, scope or selection changed, other action).
PrewarmReplyTransition released(const PrewarmReplyState& state);
// An insert takes the window: reused when it was opened for exactly this message and scope.
PrewarmReplyTransition insertRequested(const PrewarmReplyState& state, const QString& messageID, bool replyAll);

} // namespace PrewarmReplyMachine

} // namespace quorvane
