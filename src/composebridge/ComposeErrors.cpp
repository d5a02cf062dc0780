/*
 * Supplies the user's text and the fixed what() name for the two errors. The factories set the
 * kind and account, and both lookups then branch on that kind alone.
 */
#include "composebridge/ComposeErrors.h"

#include "foundation/Localization.h"

namespace quorvane {

QString DraftRewriteSafetyError::errorDescription() const
{
    return tr("ext.compose.error_rewrite_rejected");
}

const char* DraftRewriteSafetyError::what() const noexcept
{
    return "DraftRewriteSafetyError.unsafeOutput";
}

VoiceContextError VoiceContextError::voiceNotLearned(const QString& account)
{
    return VoiceContextError(Kind::voiceNotLearned, account);
}

VoiceContextError VoiceContextError::accountUnidentified()
{
    return VoiceContextError(Kind::accountUnidentified, QString());
}

QString VoiceContextError::errorDescription() const
{
    switch (m_kind) {
    case Kind::voiceNotLearned:
        return trFormat("style.error.voice_not_learned", m_account);
    case Kind::accountUnidentified:
        // Leaves the switch for the shared return below, which also gives a kind value outside the
        // enum a text.
        break;
    }
    return tr("style.error.account_voice_unavailable");
}

const char* VoiceContextError::what() const noexcept
{
    // String literals, so the pointer outlives the error object.
    return m_kind == Kind::voiceNotLearned ? "VoiceContextError.voiceNotLearned"
                                           : "VoiceContextError.accountUnidentified";
}

} // namespace quorvane
