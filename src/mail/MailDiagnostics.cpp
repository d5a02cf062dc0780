/*
 * Builds two fixed scripts, each returned with a name and JSON parameters. The probe counts
 * windows, while the diagnostics script gathers its lines in one string and returns it at the end.
 */
#include "mail/MailDiagnostics.h"

namespace quorvane {

MailScript mailAccessProbeScript()
{
    // The mail host answers its "echo" family for probes; the request passes its consent
    // check like any other.
    return {QStringLiteral("tell application \"Mail\" to count windows"), QStringLiteral("echo"),
            nlohmann::json{{"text", "0"}}};
}

MailScript mailDiagnosticsScript()
{
    // Each query sits in its own try block, so a failing one costs only its own line and the
    // report goes on. The selection count and the window details have no error handler and are
    // then simply left out. A window titled "Re: Hi" appears as "<title 6 chars>". The raw string
    // ends at the first closing parenthesis followed by a quote, so the script must not contain
    // that pair.
    static const QString source = QStringLiteral(R"(set report to ""
try
	tell application "Mail"
		set report to report & "Mail running: yes" & linefeed
		try
			set report to report & "Mail windows: " & (count of windows) & linefeed
		on error errMsg
			set report to report & "windows error: " & errMsg & linefeed
		end try
		try
			set report to report & "outgoing messages: " & (count of outgoing messages) & linefeed
		on error errMsg
			set report to report & "outgoing messages error: " & errMsg & linefeed
		end try
		try
			set report to report & "selected: " & (count of (selection as list)) & linefeed
		end try
	end tell
on error errMsg
	set report to report & "Mail error: " & errMsg & linefeed
end try
try
	tell application "Mail"
		-- the windows as the mail host's accessibility interface lists them
		set report to report & "accessibility windows: " & (count of accessibility windows) & linefeed
		repeat with w in accessibility windows
			try
				set report to report & "  win: <title " & (length of ((name of w) as text)) & " chars>" & linefeed
			end try
			try
				set report to report & "    text areas: " & (count of text areas of w) & linefeed
			end try
		end repeat
	end tell
on error errMsg
	set report to report & "accessibility error: " & errMsg & linefeed
end try
return report)");
    return {source, QStringLiteral("diagnostics"), nlohmann::json::object()};
}

} // namespace quorvane
