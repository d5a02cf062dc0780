/*
 * Turns fixed tables of string keys into the localized help topics. topics() walks the rows in
 * order, looks up each title and joins the body texts with blank lines, except for the FAQ, whose
 * body comes from faqMarkdown(). paragraphs() undoes that joining with the same separator, so both
 * sides must keep using blankLine. Nothing is cached here: each call looks the texts up again.
 */
#include "onboarding/HelpContent.h"

#include "foundation/Localization.h"

#include <array>
#include <initializer_list>

namespace quorvane {

namespace {

// One topic as string table keys. bodyKeys only refers to its list of keys and does not own it, so
// a row copied out of the table must not outlive the table.
struct TopicRow {
    const char* id;
    const char* titleKey;
    std::initializer_list<const char*> bodyKeys;
};

const QString blankLine = QStringLiteral("\n\n");

// Sidebar order. The FAQ's body is built, the permissions topic has none.
const std::array<TopicRow, 15>& topicRows()
{
    // Built once and kept for the program's life, which also keeps the key lists behind bodyKeys
    // alive. The row count is part of the type, here and in the return type, so a new topic
    // changes both.
    static const std::array<TopicRow, 15> rows = {{
        {"getting-started", "help.topic_getting_started", {"help.body_getting_started"}},
        {"workspace", "help.topic_workspace", {"help.body_workspace", "help.workspace_trust"}},
        {"waiting-on", "help.topic_waiting_on", {"help.body_waiting_on"}},
        {"apple-intelligence", "help.topic_apple_intelligence", {"help.body_apple_intelligence"}},
        {"providers", "help.topic_providers", {"help.body_providers_current"}},
        {"permissions", "help.topic_permissions", {}},
        {"mail-extension", "help.topic_extension", {"help.body_compose_extension", "help.compose_trust"}},
        {"inbox-cleanup",
         "help.topic_inbox_cleanup",
         {"help.body_inbox_cleanup", "help.cleanup_recovery_trust", "help.inbox_cleanup.mark_read",
          "help.inbox_cleanup.junk"}},
        {"scratchpad", "help.topic_scratchpad", {"help.body_scratchpad"}},
        {"style", "help.topic_style", {"help.body_style"}},
        {"voice-studio", "help.topic_voice_studio", {"help.body_voice_studio"}},
        {"memory-actions", "help.topic_memory_actions", {"help.body_memory_actions"}},
        {"privacy", "help.topic_privacy", {"help.body_privacy"}},
        {"shortcuts", "help.topic_shortcuts", {"help.body_shortcuts", "help.body_shortcuts_workspace"}},
        {"faq", "help.topic_faq", {}},
    }};
    return rows;
}

struct FaqEntry {
    const char* question;
    const char* answer;
};

// The pairs appear in the FAQ in this order.
constexpr FaqEntry faqEntries[] = {
    {"help.faq.hotkey.question", "help.faq.hotkey.answer"},
    {"help.faq.keychain.question", "help.faq.keychain.answer"},
    {"help.faq.indexing.question", "help.faq.indexing.answer"},
    {"help.faq.signature.question", "help.faq.signature.answer"},
    {"help.faq.reindex.question", "help.faq.reindex.answer"},
    {"help.faq.family.question", "help.faq.family.answer"},
};

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QList<HelpTopic> HelpContent::topics()
{
    QList<HelpTopic> topics;
    topics.reserve(qsizetype(topicRows().size()));
    for (const TopicRow& row : topicRows()) {
        const QString id = QString::fromLatin1(row.id);
        QString body;
        if (id == QLatin1String("faq")) {
            body = faqMarkdown();
        } else {
            // Two keys with the texts A and B give A, a blank line, then B; a row without keys
            // gives an empty body.
            QStringList parts;
            for (const char* key : row.bodyKeys)
                parts.append(quorvane::tr(key));
            body = parts.join(blankLine);
        }
        topics.append({id, quorvane::tr(row.titleKey), body});
    }
    return topics;
}

HelpTopic HelpContent::topic(const QString& id)
{
    const QList<HelpTopic> all = topics();
    for (const HelpTopic& topic : all) {
        if (topic.id == id)
            return topic;
    }
    // The list is never empty, as it has one entry for each row of the fixed table, so first() is
    // valid.
    return all.first();
}

QString HelpContent::faqMarkdown()
{
    QStringList parts;
    for (const FaqEntry& entry : faqEntries) {
        // Question and answer are separate parts, so paragraphs() later yields them as two
        // paragraphs, the question still wrapped in its asterisks.
        parts.append(QStringLiteral("**") + quorvane::tr(entry.question) + QStringLiteral("**"));
        parts.append(quorvane::tr(entry.answer));
    }
    return parts.join(blankLine);
}

QStringList HelpContent::paragraphs(const QString& body)
{
    QStringList result;
    // Three line feeds between A and B split into A and a chunk that starts with the third line
    // feed. That line feed stays, since only spaces and tabs are trimmed; four in a row leave an
    // empty chunk between them, which is dropped.
    for (const QString& chunk : body.split(blankLine)) {
        qsizetype begin = 0;
        qsizetype end = chunk.size();
        while (begin < end && isBlank(chunk.at(begin)))
            ++begin;
        while (end > begin && isBlank(chunk.at(end - 1)))
            --end;
        if (end > begin)
            result.append(chunk.mid(begin, end - begin));
    }
    return result;
}

} // namespace quorvane
