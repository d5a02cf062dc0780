/*
 * Builds the AppleScript that lists each readable account address with the account's full name as
 * marked text. The script is only composed here, not run.
 */
#include "mail/AccountIdentities.h"

namespace quorvane::MailBridge {

MailScript accountIdentitiesScript()
{
    MailScript script;
    script.family = QStringLiteral("accountIdentities");
    // The markers in the text must match identityFieldMarker and identityRecordMarker. An account
    // with two addresses gives two records with the same name. The inner try blocks are separate
    // so that an unreadable name becomes empty without losing the addresses; the outer one returns
    // what was gathered so far.
    script.source = QStringLiteral("tell application \"Mail\"\n"
                                   "    set out to \"\"\n"
                                   "    try\n"
                                   "        repeat with a in accounts\n"
                                   "            try\n"
                                   "                set fn to full name of a\n"
                                   "            on error\n"
                                   "                set fn to \"\"\n"
                                   "            end try\n"
                                   "            try\n"
                                   "                set addrs to email addresses of a\n"
                                   "                repeat with addr in addrs\n"
                                   "                    set out to out & (addr as text) & \"<<F>>\" & fn & \"<<R>>\"\n"
                                   "                end repeat\n"
                                   "            end try\n"
                                   "        end repeat\n"
                                   "    end try\n"
                                   "    return out\n"
                                   "end tell");
    return script;
}

} // namespace quorvane::MailBridge
