#pragma once

// The normal forms a follow-up is matched by: addresses, Message-IDs, the thread references
// of a raw header block and subjects, so that one person, message or conversation written in
// two ways compares equal as a plain string. Pure functions; any thread.

#include <QHash>
#include <QString>
#include <QStringList>

namespace quorvane::FollowUpIdentity {

// Trimmed; the text inside the last "<" and the first ">" after it when there is such a pair;
// "<", ">", quotes, apostrophes and spaces stripped from both ends; lower-cased. A "mailto:"
// prefix or a comment stays.
QString normalizedAddress(const QString& address);
// Each address normalized, empty results dropped, duplicates removed, sorted.
QStringList normalizedAddresses(const QStringList& addresses);
// Trimmed, every "<" and ">" at either end removed, lower-cased.
QString normalizedMessageID(const QString& messageID);
// Each id normalized, empty results dropped, duplicates removed, sorted.
QStringList normalizedMessageIDs(const QStringList& messageIDs);

// Every line of `headers` read as a header line (CR LF and CR become LF, continuation lines
// unfolded with one space): lower-cased name (not trimmed, so "References :" is a name ending
// in a blank) to its trimmed values in order.
QHash<QString, QStringList> parsedHeaderFields(const QString& headers);
// The Message-IDs the In-Reply-To and References fields name, normalized and sorted: the
// values of those fields (as parsedHeaderFields reads them) through messageIDsInThreadValues.
QStringList threadMessageIDs(const QString& headers);
// The bracketed ids of each value ("<([^<>]+)>", one compiled pattern for the process); a
// value without any, or whose search timed out, split at white space and commas.
QStringList messageIDsInThreadValues(const QStringList& values);

// Reply and forward prefixes ("Re:", "Fwd:", "AW:", "SV:", "VS:", "FW:") removed, any number,
// then case and diacritics folded without a locale.
QString normalizedSubject(const QString& subject);

// The sort order of the normalized lists: Unicode scalar values of the NFC forms.
bool lessByScalarValue(const QString& a, const QString& b);

} // namespace quorvane::FollowUpIdentity
