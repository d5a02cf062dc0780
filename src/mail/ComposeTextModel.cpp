/*
 * Models a reply draft as text: it finds where the typed keywords end and the signature or quoted
 * mail begins, builds the prompts for expanding the keywords, and works out what to write back.
 * replaceableSpan cuts the body, writeDecision turns the cut into a length to replace or a
 * refusal, and rangedReplacementText fits the spacing before the preserved part. The sign-off
 * check, the anchor list and the rejection notes serve the judging of an expansion. Lengths are
 * UTF-16 units unless graphemes are named, and only constant tables are shared between calls.
 */
#include "mail/ComposeTextModel.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "mail/ComposeServices.h"
#include "platform/text/TextAnalysis.h"

#include <QSet>
#include <QStringView>

#include <algorithm>

namespace quorvane {

namespace VeskCompose {

namespace {

// Searched in this order; already lower-case.
const QStringList& localizedAttributionMarkers()
{
    static const QStringList markers{
        QStringLiteral("schrieb"),
        QStringLiteral("a écrit"),
        QStringLiteral("escribió"),
        QStringLiteral("ha scritto"),
        QStringLiteral("geschreven"),
        QStringLiteral("escreveu"),
        QStringLiteral("skrev"),
        QStringLiteral("napisana przez"),
        QStringLiteral("написал"),
        QStringLiteral("のメール"),
        QStringLiteral("写道"),
        QStringLiteral("작성"),
        QStringLiteral("كتب"),
        QStringLiteral("ने लिखा"),
    };
    return markers;
}

// Unicode space separators and the tab; line breaks are not spaces here.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Joins a surrogate pair into one code point before the lookup, since digits above U+FFFF can't be
// recognised from their halves. An unpaired surrogate is looked up as it stands.
bool hasNumericCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text.at(i).unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (TextAnalysis::numericType(scalar) != TextAnalysis::NumericType::none)
            return true;
    }
    return false;
}

// Twenty underscores make a rule, nineteen don't. The caller excludes the empty line, for which
// all_of is true.
bool isUnderscoreRule(QStringView t)
{
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'_'; })
           && graphemeCount(t.toString()) >= 20;
}

// Tells whether a line opens quoted mail. The tests run on the line without outer spaces, so an
// indented quote counts too, and the first hit decides. Everything from such a line on is kept out
// of the replaceable text, so a looser test here would shield text the user typed.
bool isQuoteBoundary(QStringView line)
{
    const QStringView t = trimmedSpacesAndTabs(line);
    if (t.startsWith(u'>'))
        return true;
    const QString l = TextAnalysis::lowerCased(t);
    // Both parts are needed; a draft line that merely starts with "on " is ordinary text.
    if (l.startsWith(u"on ") && l.contains(u"wrote:"))
        return true;
    if (l.startsWith(u"begin forwarded message"))
        return true;
    if (l.startsWith(u"---") && l.contains(u"original message"))
        return true;
    if (l.startsWith(u"from: ") && t.contains(u'@'))
        return true;
    if (l.startsWith(u"sent: "))
        return true;
    if (!t.isEmpty() && isUnderscoreRule(t))
        return true;
    // What follows is the test for other languages, which needs three signs together: a closing
    // colon (U+FF1A is the full-width one), an "@" or a number, and a marker word. "Am 3. Mai
    // schrieb Ann:" passes; "Wie Ann schrieb:" has neither number nor "@" and stays the user's
    // text.
    if (!t.endsWith(u':') && !t.endsWith(u'\uFF1A'))
        return false;
    if (!t.contains(u'@') && !hasNumericCharacter(t))
        return false;
    return std::any_of(localizedAttributionMarkers().cbegin(), localizedAttributionMarkers().cend(),
                       [&l](const QString& marker) { return l.contains(marker); });
}

bool isSignOffTrimmed(QChar c)
{
    return c == u',' || c == u'.' || c == u'\u2014' || c == u'\u2013' || c == u'-';
}

// Drops outer spaces, then outer punctuation, then lower-cases. Spaces that stood behind the
// punctuation remain: "- Thanks," comes out as " thanks".
QString signOffForm(QStringView line)
{
    QStringView t = trimmedSpacesAndTabs(line);
    qsizetype start = 0, end = t.size();
    while (start < end && isSignOffTrimmed(t.at(start)))
        ++start;
    while (end > start && isSignOffTrimmed(t.at(end - 1)))
        --end;
    return TextAnalysis::lowerCased(t.mid(start, end - start));
}

// Copied from the closers once, at first use, for whole-line lookups.
const QSet<QString>& closerSet()
{
    static const QSet<QString> set(SignatureDetector::signOffClosers().cbegin(),
                                   SignatureDetector::signOffClosers().cend());
    return set;
}

bool codePointLess(const QString& a, const QString& b)
{
    // UTF-16 order puts U+10000 and above before U+E000..U+FFFF; code points do not.
    return a.toUcs4() < b.toUcs4();
}

} // namespace

// Cuts before the first boundary line. The line feed in front of it belongs to neither part:
// "Hi\n> a" gives "Hi" and "> a". A quote on the first line leaves the first part empty, and text
// without a quote comes back whole.
QuoteSplit splitAtQuote(const QString& text)
{
    const QStringView view(text);
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype lineEnd = view.indexOf(u'\n', lineStart);
        const qsizetype end = lineEnd < 0 ? view.size() : lineEnd;
        if (isQuoteBoundary(view.mid(lineStart, end - lineStart)))
            return {lineStart == 0 ? QString() : text.left(lineStart - 1), text.mid(lineStart)};
        // The last line has no line feed and is tested above before the search gives up.
        if (lineEnd < 0)
            return {text, QString()};
        lineStart = lineEnd + 1;
    }
}

// Splits the body where the quote or the signature starts, whichever comes earlier. In "ok\n>
// hi\nAnn" with the signature "Ann", the quote starts at 3 and the signature at 8, so the parts
// are "ok\n" and "> hi\nAnn". Joined, the two parts are the body again, with the line feed before
// the quote kept in the first.
ReplaceableSpan replaceableSpan(const QString& body, const QString& signature)
{
    const qsizetype n = body.size();
    qsizetype cut = n;
    const QString quoted = splitAtQuote(body).quoted;
    if (!quoted.isEmpty() && body.endsWith(quoted))
        cut = std::min(cut, n - quoted.size());
    // A signature counts only when it closes the body exactly; otherwise it doesn't move the cut.
    if (!signature.isEmpty() && body.endsWith(signature))
        cut = std::min(cut, n - signature.size());
    cut = std::max<qsizetype>(0, std::min(cut, n));
    return {body.left(cut), body.mid(cut)};
}

// A CR LF counts as 2 here, so the result can be subtracted from a QString size.
int trailingNewlineUTF16Count(const QString& text)
{
    int count = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            break;
        ++count;
    }
    return count;
}

WriteDecision writeDecision(const ReplaceableSpan& span, const QString& expansion)
{
    // Checked before the draft, so when both are empty the reported code is expansionEmpty.
    if (TextAnalysis::trimmed(expansion).isEmpty())
        return WriteDecision::refuse(ComposeActionFailureCode::expansionEmpty);
    // The trailing breaks are left out of the replaced range and so stay in the draft: "ok\n"
    // gives a length of 2.
    const int length = int(span.replaceable.size()) - trailingNewlineUTF16Count(span.replaceable);
    if (length > 0 && !TextAnalysis::trimmed(span.replaceable).isEmpty())
        return WriteDecision::replaceLeading(length);
    return WriteDecision::refuse(ComposeActionFailureCode::draftEmpty);
}

// Adds line feeds so that the expansion and the preserved part end up two breaks apart, counting
// those already there. keptTrailingNewlines is the number that the write leaves standing between
// them.
QString rangedReplacementText(const QString& expansion, const QString& preserved, int keptTrailingNewlines)
{
    const QString e = TextAnalysis::trimmed(expansion);
    if (TextAnalysis::trimmed(preserved).isEmpty())
        return e;
    // Lone LFs and CRs at the start; a CR LF pair is a character of its own and ends the count.
    int p = 0;
    for (qsizetype i = 0; i < preserved.size(); ++i) {
        const QChar c = preserved.at(i);
        const bool lone = c == u'\n' || (c == u'\r' && (i + 1 == preserved.size() || preserved.at(i + 1) != u'\n'));
        if (!lone)
            break;
        ++p;
    }
    // Before "> hi" with one kept break, 2 - 0 - 1 adds one line feed. With two or more already
    // present the result is zero or below, and nothing is added.
    return e + QString(std::max(0, 2 - p - keptTrailingNewlines), u'\n');
}

// Looks for a line that consists of a closer and nothing else: "Thanks," is a sign-off, "Thanks
// for the file" is not.
bool regionLooksLikeItContainsASignOff(const QString& region)
{
    const QStringView view(region);
    qsizetype start = 0;
    // Running i up to and including the size also tests a last line without a break. The empty
    // line that a CR LF yields between its halves is skipped.
    for (qsizetype i = 0; i <= view.size(); ++i) {
        if (i < view.size() && !TextAnalysis::isNewline(view.at(i).unicode()))
            continue;
        QString line = signOffForm(view.mid(start, i - start));
        // The second pass removes the spaces that the first uncovered behind punctuation, turning
        // " thanks" into "thanks"; without it "- Thanks" would miss the set.
        if (!line.isEmpty())
            line = signOffForm(line);
        if (!line.isEmpty() && closerSet().contains(line))
            return true;
        start = i + 1;
    }
    return false;
}

int responseTokenBudget(const QString& keywords)
{
    const int words = KeywordExpansionValidator::wordCount(keywords);
    // Three words give 2 * (45 + 40) = 170. One word gives 110 and is raised to 128; 32 words give
    // 1040 and are cut to 1024.
    return std::clamp(2 * (15 * words + 40), 128, 1024);
}

QString systemPrompt(const QString& styleContext)
{
    // The fixed rules are built once. Only the style part differs between calls and is appended
    // after them, so a blank style leaves no empty heading.
    static const QString fixed = QStringList{
        QStringLiteral("You are Quorvane. The user is replying inside the mail program and typed only rough shorthand keywords into the draft. Expand those keywords into the finished reply body they intend to send."),
        QStringLiteral(""),
        QStringLiteral("ROLE"),
        QStringLiteral("- The ORIGINAL MESSAGE below was sent TO the user."),
        QStringLiteral("- You are writing the reply FROM the user, back to that sender."),
        QStringLiteral("- The USER KEYWORDS are binding instructions for what the reply must say — not a topic hint, and not text to correct."),
        QStringLiteral(""),
        QStringLiteral("FORBIDDEN"),
        QStringLiteral("- Do NOT invent facts. Every name, number, date, time, amount, price, URL, and email address must already appear in the USER KEYWORDS or in the ORIGINAL MESSAGE. If a detail is missing, write around it instead of guessing."),
        QStringLiteral("- Do NOT add a sign-off, closing phrase, name, title, company, or contact details. The mail program appends the user's own signature."),
        QStringLiteral("- Do NOT include a subject line, and do NOT repeat, quote, or summarize the original message. The mail program keeps the quoted original below your text."),
        QStringLiteral("- Do NOT add placeholders such as [Your Name] or {{date}}."),
        QStringLiteral(""),
        QStringLiteral("REQUIRED"),
        QStringLiteral("- Output ONLY the reply body, as plain text."),
        QStringLiteral("- Write in the same language as the ORIGINAL MESSAGE. Match it exactly — do not translate it."),
        QStringLiteral("- Greet the sender by first name when it is known."),
        QStringLiteral("- Keep it proportionate: a handful of keywords becomes a short, complete, professional reply, not an essay."),
    }.join(u'\n');
    const QString style = TextAnalysis::trimmed(styleContext);
    if (style.isEmpty())
        return fixed;
    return fixed + QStringLiteral("\n\nWRITING STYLE — match the user's own voice from this profile and these excerpts:\n")
           + style;
}

// Puts the message being answered first and the keywords last, under the headings that the system
// prompt refers to. Blank details get no line, whereas the keywords go in exactly as passed.
QString userPrompt(const QString& keywords, const std::optional<ComposeSessionMetadata>& metadata,
                   const QString& quotedOriginal)
{
    QStringList lines{QStringLiteral("ORIGINAL MESSAGE")};
    if (metadata) {
        // The draft's subject stands in only when the original one is absent; an original subject
        // that is present but blank gives no subject line.
        const QString subject = TextAnalysis::trimmed(metadata->originalSubject.value_or(metadata->subject));
        if (!subject.isEmpty())
            lines << QStringLiteral("Subject: ") + subject;
        if (metadata->originalFromAddress) {
            const QString from = TextAnalysis::trimmed(*metadata->originalFromAddress);
            if (!from.isEmpty())
                lines << QStringLiteral("From: ") + from;
        }
        QStringList to;
        for (const QString& address : metadata->toAddresses) {
            if (!address.isEmpty())
                to << address;
        }
        if (!to.isEmpty())
            lines << QStringLiteral("Replying to: ") + to.join(QStringLiteral(", "));
    }
    // Trimming before the cut keeps outer blanks from using up the limit of 4000, which counts
    // graphemes so that no visible character is split.
    const QString quote = graphemePrefix(TextAnalysis::trimmed(quotedOriginal), 4000);
    if (!quote.isEmpty())
        lines << QStringLiteral("QUOTED ORIGINAL (context only — never repeat it):") << quote;
    lines << QStringLiteral("USER KEYWORDS (binding instructions for the reply):") << keywords;
    return lines.join(u'\n');
}

// Collects the anchors found in the original message and its addresses. The user's keywords are
// not a source here, so a caller that accepts details from them must add their anchors itself.
QStringList originalMessageAnchors(const std::optional<ComposeSessionMetadata>& metadata,
                                   const QString& quotedOriginal)
{
    QStringList sources{quotedOriginal};
    if (metadata) {
        sources << metadata->subject;
        for (const auto* field : {&metadata->originalSubject, &metadata->originalFromAddress, &metadata->fromAddress}) {
            if (*field)
                sources << **field;
        }
        sources << metadata->toAddresses << metadata->ccAddresses << metadata->bccAddresses;
    }
    QStringList kept;
    QSet<QString> seen;
    for (const QString& source : sources) {
        if (source.isEmpty())
            continue;
        for (const QString& anchor : KeywordExpansionValidator::anchors(source)) {
            if (!seen.contains(anchor)) {
                seen.insert(anchor);
                kept << anchor;
            }
        }
    }
    // Sorting makes the result independent of the order in which the sources were read.
    std::sort(kept.begin(), kept.end(), codePointLess);
    return kept;
}

QString localizedRejectionNote(KeywordExpansionValidator::Reason reason)
{
    switch (reason) {
    case KeywordExpansionValidator::Reason::empty:
        return tr("veskcompose.rejected.empty");
    case KeywordExpansionValidator::Reason::signOff:
        return tr("veskcompose.rejected.signoff");
    case KeywordExpansionValidator::Reason::inventedAnchor:
        return tr("veskcompose.rejected.anchor");
    case KeywordExpansionValidator::Reason::excessiveLength:
        // Excessive length shares the final return, which also covers a value outside the enum.
        break;
    }
    return tr("veskcompose.rejected.length");
}

} // namespace VeskCompose

// Returns string literals: nothing is allocated, so nothing can throw, and the pointer stays valid
// after the exception object is gone.
const char* KeywordExpansionRejected::what() const noexcept
{
    switch (m_reason) {
    case KeywordExpansionValidator::Reason::empty:
        return "KeywordExpansionRejected.empty";
    case KeywordExpansionValidator::Reason::signOff:
        return "KeywordExpansionRejected.signOff";
    case KeywordExpansionValidator::Reason::inventedAnchor:
        return "KeywordExpansionRejected.inventedAnchor";
    case KeywordExpansionValidator::Reason::excessiveLength:
        break;
    }
    return "KeywordExpansionRejected.excessiveLength";
}

} // namespace quorvane
