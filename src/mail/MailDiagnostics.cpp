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
	tell application "System Events"
		tell process "Mail"
			set report to report & "SE windows: " & (count of windows) & linefeed
			repeat with w in windows
				try
					set report to report & "  win: <title " & (length of ((name of w) as text)) & " chars>" & linefeed
				end try
				try
					set areaCount to 0
					repeat with s in scroll areas of w
						set areaCount to areaCount + (count of text areas of s)
					end repeat
					set report to report & "    text areas: " & areaCount & linefeed
				end try
			end repeat
		end tell
	end tell
on error errMsg
	set report to report & "SE error: " & errMsg & linefeed
end try
return report)");
    return {source, QStringLiteral("diagnostics"), nlohmann::json::object()};
}

} // namespace quorvane
