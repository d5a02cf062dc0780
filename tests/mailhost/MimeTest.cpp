/*
 * Feeds literal mail bytes to the parser and compares the decoded headers, bodies and marks with
 * what a reader should see. The writer's tests go round in a circle: they compose a message, parse
 * the bytes again and compare the result with the input, so a fault in either half shows. The
 * remaining tests call the Maildir name and path helpers and the HTML-to-text conversion directly.
 * Tests share no state, so a new case can be added as one more row or one more test.
 */
#include "mailhost/mime/Maildir.h"
#include "mailhost/mime/MessageParser.h"
#include "mailhost/mime/MessageWriter.h"

#include <gtest/gtest.h>

using namespace quorvane::mailhost;

namespace {

QByteArray mail(const char* headers, const char* body)
{
    // The first newline ends the last header and the second is the blank line, so callers pass
    // headers without a trailing newline. Both arguments are C strings and end at their first NUL.
    return QByteArray(headers) + "\n\n" + body;
}

} // namespace

TEST(MessageParser, ReadsHeadersAcrossEncodingsAndCharsets)
{
    struct Case {
        const char* name;
        QByteArray raw;
        QString subject;
        QString body; // a fragment the plain body must contain
    };
    // The same letter arrives in different bytes: é is the pair =C3=A9 in UTF-8, while ü is the
    // single byte =FC in ISO-8859-1. An underscore in a Q-encoded word stands for a space.
    const Case cases[] = {
        {"utf8 q-encoded", mail("Subject: =?UTF-8?Q?R=C3=A9union_=E2=80=94_jeudi?=\nContent-Type: text/plain; charset=utf-8",
                                "ok"),
         QStringLiteral("Réunion — jeudi"), QStringLiteral("ok")},
        {"latin1 body", mail("Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\nContent-Type: text/plain; charset=iso-8859-1\n"
                             "Content-Transfer-Encoding: quoted-printable",
                             "Viele Gr=FC=DFe"),
         QStringLiteral("Grüße"), QStringLiteral("Viele Grüße")},
        {"base64 japanese", mail("Subject: =?UTF-8?B?5Lya6K2w44Gu6K2w5LqL6Yyy?=\nContent-Type: text/plain; charset=utf-8\n"
                                 "Content-Transfer-Encoding: base64",
                                 "5pys5pel\n"),
         QStringLiteral("会議の議事録"), QStringLiteral("本日")},
        {"html only", mail("Subject: Shipped\nContent-Type: text/html; charset=utf-8",
                           "<html><head><style>p{}</style><script>x()</script></head><body><p>Order <b>7</b> &amp; co</p>"
                           "<p>Next&nbsp;line</p></body></html>"),
         QStringLiteral("Shipped"), QStringLiteral("Order 7 & co\n\nNext\u00a0line")},
        {"alternative prefers plain", mail("Subject: Alt\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=b",
                                           "--b\nContent-Type: text/plain\n\nplain part\n--b\nContent-Type: text/html\n\n"
                                           "<p>html part</p>\n--b--\n"),
         QStringLiteral("Alt"), QStringLiteral("plain part")},
        {"unknown charset", mail("Subject: =?x-no-such?Q?a=E4b?=\nContent-Type: text/plain; charset=x-no-such",
                                 "bytes \xe4\xf6"),
         QString(), QStringLiteral("bytes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMessage p = parseMessage(c.raw);
        // The unknown-charset row leaves the subject empty to skip this check; for it, just the
        // ASCII start of the body has to survive.
        if (!c.subject.isEmpty()) {
            EXPECT_EQ(p.subject, c.subject);
        }
        EXPECT_TRUE(p.textBody.contains(c.body)) << qPrintable(p.textBody);
    }
}

TEST(MessageParser, ReadsIdentityAndThreadHeaders)
{
    // Packs the awkward forms into one header block: a comma inside a quoted name, a named group
    // ended by a semicolon, spaces around the Message-ID, and a References header folded onto a
    // second line by its leading space.
    const ParsedMessage p = parseMessage(mail(
        "From: \"Okafor, Ben\" <ben@x.example>\nTo: Ana <ana@y.example>, team: a@z.example, b@z.example;\n"
        "Cc: c@z.example\nMessage-ID:  <id-3@x.example> \nIn-Reply-To: <id-2@x.example>\n"
        "References: <id-1@x.example>\n <id-2@x.example>\nDate: Tue, 13 May 2025 08:30:00 +0200\n"
        "List-Unsubscribe: <https://u.example/x>",
        "body"));
    EXPECT_EQ(p.messageId, QStringLiteral("id-3@x.example"));
    EXPECT_FALSE(p.messageIdSynthesized);
    EXPECT_EQ(p.inReplyTo, QStringLiteral("id-2@x.example"));
    EXPECT_EQ(p.references, (QStringList{QStringLiteral("id-1@x.example"), QStringLiteral("id-2@x.example")}));
    // An assertion, since the next lines index the list and must not run on an empty one.
    ASSERT_EQ(p.from.size(), 1);
    EXPECT_EQ(p.from[0].name, QStringLiteral("Okafor, Ben"));
    EXPECT_EQ(p.from[0].address, QStringLiteral("ben@x.example"));
    ASSERT_EQ(p.to.size(), 3); // group members are flattened
    EXPECT_EQ(p.to[2].address, QStringLiteral("b@z.example"));
    // 08:30 at +0200 is 06:30 UTC. The sender's own offset is kept beside the instant, as 2 * 3600
    // = 7200 seconds.
    EXPECT_EQ(p.date.toUTC(), QDateTime(QDate(2025, 5, 13), QTime(6, 30), Qt::UTC));
    EXPECT_EQ(p.date.offsetFromUtc(), 7200);
    // Kept as written, angle brackets included, unlike the message ids above.
    EXPECT_EQ(p.listUnsubscribe, QStringLiteral("<https://u.example/x>"));
}

TEST(MessageParser, HostileInputIsShownAsFarAsPossible)
{
    // No Message-ID: a synthesized one, stable for the same bytes.
    const QByteArray noId = mail("Subject: x", "text");
    EXPECT_TRUE(parseMessage(noId).messageIdSynthesized);
    // Two separate parses have to agree, so the id must come from the content and not from a clock
    // or counter.
    EXPECT_EQ(parseMessage(noId).messageId, parseMessage(noId).messageId);
    EXPECT_NE(parseMessage(noId).messageId, parseMessage(mail("Subject: y", "text")).messageId);

    // Huge header values are cut.
    const QByteArray huge = "Subject: " + QByteArray(500 * 1024, 'x') + "\n\nbody";
    // The value sent is 500 * 1024 = 512,000 characters long.
    EXPECT_LE(parseMessage(huge).subject.size(), kMaxHeaderValueChars);

    // Broken multipart: the readable part survives and the message is marked.
    const ParsedMessage broken = parseMessage(mail("Subject: b\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=q",
                                                   "--q\nContent-Type: text/plain\n\nstill readable\n--q\n"
                                                   "Content-Type: multipart/alternative\n\nno boundary\n"));
    // The second part is a multipart without a boundary, and the outer one is never closed;
    // neither may cost the reader the first part.
    EXPECT_TRUE(broken.textBody.contains(QStringLiteral("still readable")));
    EXPECT_TRUE(broken.malformed);

    // Binary garbage and empty input parse without a crash.
    parseMessage(QByteArray("\x00\x01\xff\xfe\n\n\x00", 7));
    parseMessage(QByteArray());
    // Deep nesting is bounded.
    QByteArray deep = "Content-Type: multipart/mixed; boundary=a0\n\n";
    // Part i opens inside boundary a(i-1) and announces a(i) for the next, giving 200 multiparts
    // inside one another with none closed. The test passes if the parse returns.
    for (int i = 1; i < 200; ++i)
        deep += "--a" + QByteArray::number(i - 1) + "\nContent-Type: multipart/mixed; boundary=a" + QByteArray::number(i) + "\n\n";
    parseMessage(deep);
}

// Code that treats the body as a C string would stop at the NUL and lose "after".
TEST(MessageParser, ABodyWithANulIsReadWholeInEveryEncoding)
{
    using namespace Qt::StringLiterals;
    struct Case {
        const char* name;
        QByteArray raw;
    };
    // Ends in a newline because the rows append Content-Type straight to it. They cannot use
    // mail(), which would cut the body at the NUL.
    const QByteArray headers = "Subject: n\nMessage-ID: <n@x>\nMIME-Version: 1.0\n";
    const Case cases[] = {
        {"8bit utf-8", headers + "Content-Type: text/plain; charset=utf-8\n\ncaf\xc3\xa9"_ba + QByteArray(1, '\0') + "after\n"},
        {"quoted-printable", headers + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\ncaf=C3=A9=00after\n"},
        {"latin-1", headers + "Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xe9"_ba + QByteArray(1, '\0') + "after\n"},
    };
    const QString expected = u"café"_s + QChar(0) + u"after\n"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole body: four characters of "café", the NUL and six of "after\n" make
        // eleven in every row.
        EXPECT_EQ(parseMessage(c.raw).textBody, expected);
    }
}

TEST(MessageParser, HeaderOnlyParseMatchesFullParse)
{
    const QByteArray raw = mail("Subject: Same\nMessage-ID: <s@x>\nFrom: a@x", "body text");
    const ParsedMessage head = parseMessage(raw, ParseDepth::HeadersOnly);
    EXPECT_EQ(head.subject, QStringLiteral("Same"));
    EXPECT_EQ(head.messageId, QStringLiteral("s@x"));
    EXPECT_TRUE(head.textBody.isEmpty());
    // The header block includes the blank line that ends it, here all eight bytes up to the second
    // CRLF.
    EXPECT_EQ(headerBlock("A: b\r\n\r\nbody"), QByteArray("A: b\r\n\r\n"));
}

// A missing boundary can be seen in the Content-Type header alone, so a headers-only parse has
// what it needs to give the same mark as a full one.
TEST(MessageParser, MalformedMeansTheSameWhetherOrNotTheBodyIsRead)
{
    struct Case {
        const char* name;
        QByteArray raw;
        bool malformed;
    };
    const Case cases[] = {
        {"sound multipart",
         mail("Subject: Parts\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b1\"",
              "--b1\nContent-Type: text/plain\n\nplain\n--b1\nContent-Type: text/html\n\n<p>html</p>\n--b1--\n"),
         false},
        {"multipart without a boundary",
         mail("Subject: Broken\nMIME-Version: 1.0\nContent-Type: multipart/mixed", "just text\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseMessage(c.raw).malformed, c.malformed);
        EXPECT_EQ(parseMessage(c.raw, ParseDepth::HeadersOnly).malformed, c.malformed);
    }
}

TEST(MessageParser, TextOfAnySubtypeReadsAsPlainTextWithItsCharset)
{
    using namespace Qt::StringLiterals;
    struct Case {
        const char* name;
        QByteArray raw;
        QString body;
        bool malformed;
    };
    // In the multipart row the newline before the next delimiter belongs to that delimiter, so the
    // expected text has none at its end. The last row has no blank line, which leaves its final
    // line among the headers and marks the message malformed.
    const Case cases[] = {
        {"text without a subtype, with a charset",
         mail("Subject: t\nMIME-Version: 1.0\nContent-Type: text; charset=iso-8859-1", "caf\xe9 cr\xe8me\n"),
         u"caf\u00e9 cr\u00e8me\n"_s, false},
        {"text without a subtype or parameters", mail("Subject: t\nContent-Type: TEXT", "plain words\n"),
         u"plain words\n"_s, false},
        {"an unknown text subtype", mail("Subject: t\nContent-Type: text/x-notes; charset=koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4\n"),
         u"\u041f\u0440\u0438\u0432\u0435\u0442\n"_s, false},
        {"an unknown text subtype beside html",
         mail("Subject: t\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=b",
              "--b\nContent-Type: text/enriched\n\nenriched words\n--b\nContent-Type: text/html\n\n<p>html words</p>\n--b--\n"),
         u"enriched words"_s, false},
        {"a header block without a blank line before the body",
         "From: a@example.org\nSubject: t\nContent-Type: text\nthis line is not a header\n", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedMessage parsed = parseMessage(c.raw);
        EXPECT_EQ(parsed.malformed, c.malformed);
        EXPECT_EQ(parseMessage(c.raw, ParseDepth::HeadersOnly).malformed, c.malformed);
        // A null string, as opposed to an empty one, switches the body check off.
        if (!c.body.isNull())
            EXPECT_EQ(parsed.textBody, c.body);
    }
}

TEST(MessageWriter, ComposedMessageParsesBackTheSame)
{
    OutgoingMessage out;
    out.from = {QStringLiteral("Ana Silva"), QStringLiteral("ana@x.example")};
    // The quotes inside the name must be escaped on writing and unescaped on reading.
    out.to = {{QStringLiteral("Ben \"B\" Okafor"), QStringLiteral("ben@y.example")}};
    out.cc = {{QString(), QStringLiteral("c@y.example")}};
    // Composing keeps Bcc in the bytes, as the comparison below requires, so anyone who reads them
    // can see these addresses.
    out.bcc = {{QString(), QStringLiteral("hidden@y.example")}};
    // The emoji is two UTF-16 units in a QString; encoding the halves separately would spoil it.
    out.subject = QStringLiteral("Re: Réunion — 会議 🙂");
    out.plainBody = QStringLiteral("Première ligne\n\n> quoted\n");
    out.htmlBody = QStringLiteral("<p>Première ligne</p>");
    out.inReplyTo = QStringLiteral("orig@y.example");
    out.references = {QStringLiteral("root@y.example"), QStringLiteral("orig@y.example")};
    const ParsedMessage p = parseMessage(composeMessage(out));
    EXPECT_EQ(p.subject, out.subject);
    // value(0) gives a default address when the list is empty, so a lost sender fails the
    // comparison without reading out of range.
    EXPECT_EQ(p.from.value(0), out.from);
    EXPECT_EQ(p.to, out.to);
    EXPECT_EQ(p.cc, out.cc);
    EXPECT_EQ(p.bcc, out.bcc);
    EXPECT_EQ(p.inReplyTo, out.inReplyTo);
    EXPECT_EQ(p.references, out.references);
    // The writer makes up the id; its domain is taken from the sender's address, and the rest is
    // not predictable here.
    EXPECT_TRUE(p.messageId.endsWith(QStringLiteral("@x.example")));
    EXPECT_EQ(p.textBody.trimmed(), out.plainBody.trimmed());
    EXPECT_EQ(p.htmlBody.trimmed(), out.htmlBody);
}

TEST(MessageWriter, TextPartsAreUtf8AndSaySo)
{
    // The compose window's HTML declares UTF-8 itself; the part must not say otherwise.
    OutgoingMessage out;
    out.from = {QStringLiteral("Ana"), QStringLiteral("ana@x.example")};
    out.subject = QStringLiteral("Draft");
    out.plainBody = QStringLiteral("Première ligne");
    out.htmlBody = QStringLiteral("<html><head><meta charset=\"utf-8\" /></head><body><p>Première ligne</p></body></html>");
    const QByteArray raw = composeMessage(out);
    EXPECT_FALSE(raw.toLower().contains("iso-8859-1")) << raw.toStdString();
    for (const char* type : {"text/plain", "text/html"}) {
        SCOPED_TRACE(type);
        const qsizetype at = raw.indexOf(QByteArray("Content-Type: ") + type);
        ASSERT_GE(at, 0) << raw.toStdString();
        // Takes the text up to the next newline, so the charset has to stand on the same line as
        // the type. Lower-casing makes the check blind to case.
        const QByteArray line = raw.mid(at, raw.indexOf('\n', at) - at).toLower();
        EXPECT_TRUE(line.contains("charset=utf-8")) << line.toStdString();
    }
    // è is C3 A8 in UTF-8; Latin-1 would have given Premi=E8re.
    EXPECT_TRUE(raw.contains("Premi=C3=A8re")); // the bytes are UTF-8 as labelled
    const ParsedMessage back = parseMessage(raw);
    EXPECT_EQ(back.htmlBody.trimmed(), out.htmlBody);
    EXPECT_EQ(back.textBody.trimmed(), out.plainBody);
}

TEST(MessageWriter, ParsesTypedAddressLists)
{
    // Commas and semicolons both separate entries, the empty entry between "; ," is dropped, and
    // the comma inside the quotes does not split the name.
    const auto list = parseAddressList(QStringLiteral("Ana <ana@x.example>, b@y.example; , \"Doe, J\" <j@z.example>"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].display(), QStringLiteral("Ana <ana@x.example>"));
    EXPECT_EQ(list[1].address, QStringLiteral("b@y.example"));
    EXPECT_EQ(list[2].name, QStringLiteral("Doe, J"));
    EXPECT_TRUE(parseAddressList(QStringLiteral("  ")).isEmpty());
}

TEST(Maildir, FileNamesAndMailboxPaths)
{
    struct Case {
        QString name, unique, flags;
    };
    // Flags come back sorted with capitals first and duplicates removed: "aSbS" becomes "Sab". An
    // info part that does not start with "2," yields no flags, yet is still cut from the unique
    // name.
    const Case cases[] = {
        {QStringLiteral("123.M1P2.host:2,SF"), QStringLiteral("123.M1P2.host"), QStringLiteral("FS")},
        {QStringLiteral("123.M1P2.host"), QStringLiteral("123.M1P2.host"), QString()},
        {QStringLiteral("u:2,aSbS"), QStringLiteral("u"), QStringLiteral("Sab")},
        {QStringLiteral("u:1,xyz"), QStringLiteral("u"), QString()},
    };
    for (const Case& c : cases) {
        const auto f = maildir::splitFileName(c.name);
        EXPECT_EQ(f.unique, c.unique) << qPrintable(c.name);
        EXPECT_EQ(f.flags, c.flags) << qPrintable(c.name);
    }
    EXPECT_EQ(maildir::makeFileName(QStringLiteral("u"), QStringLiteral("SDa")), QStringLiteral("u:2,DSa"));
    EXPECT_EQ(maildir::folderPath(QStringLiteral("/r"), QStringLiteral("INBOX")), QStringLiteral("/r"));
    // A slash in the mailbox name becomes a dot on disk, with one more dot in front; INBOX is the
    // root folder itself.
    EXPECT_EQ(maildir::folderPath(QStringLiteral("/r"), QStringLiteral("Work/2025")), QStringLiteral("/r/.Work.2025"));
    // An empty path means refusal. "a.b" is among the refused because on disk it would be the same
    // folder as "a/b".
    for (const char* bad : {"../x", "a/../b", "", "a.b", "/abs", "x/", "INBOX/x", "a\\b"})
        EXPECT_TRUE(maildir::folderPath(QStringLiteral("/r"), QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_NE(maildir::newUniqueName(), maildir::newUniqueName());
}

TEST(HtmlText, RendersReadableText)
{
    // A paragraph break gives a blank line, <br> a single newline, and nothing is left over at the
    // end.
    EXPECT_EQ(htmlToPlainText(QStringLiteral("<p>a</p><p>b<br>c</p>")), QStringLiteral("a\n\nb\nc"));
    // Decimal and hexadecimal references are decoded, while an unknown entity stays as typed.
    EXPECT_EQ(htmlToPlainText(QStringLiteral("x &lt;y&gt; &#233;&#x1F600; &bogus; <!-- c -->z")),
              QStringLiteral("x <y> é😀 &bogus; z"));
    EXPECT_EQ(htmlToPlainText(QStringLiteral("<style>a{}</style>keep<script>drop()</script>")), QStringLiteral("keep"));
    // Zero and a lone surrogate are not valid characters, so each becomes U+FFFD. The unfinished
    // tag is dropped along with the space before it.
    EXPECT_EQ(htmlToPlainText(QStringLiteral("&#0; &#xD800; <unterminated")), QStringLiteral("\uFFFD \uFFFD"));
}
