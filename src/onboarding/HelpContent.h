#pragma once

// The help window's texts: the fifteen topics in sidebar order, the FAQ built from its
// question and answer pairs, and the split of a topic body into paragraphs. Every text is
// looked up in the string table when asked for, so a change of language shows at once.

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvane {

struct HelpTopic {
    QString id;
    QString title;
    QString body;

    bool operator==(const HelpTopic&) const = default;
};

class HelpContent {
public:
    HelpContent() = delete;

    static inline const QString firstTopicId = QStringLiteral("getting-started");
    static inline const QString permissionsTopicId = QStringLiteral("permissions");

    // The fifteen topics, localized now. The permissions topic has an empty body: its
    // detail is the permissions section.
    static QList<HelpTopic> topics();
    // The topic with `id`; the first topic when no topic has it.
    static HelpTopic topic(const QString& id);

    // The FAQ body: each question in bold, then its answer, all separated by blank lines.
    static QString faqMarkdown();

    // Splits at every two consecutive line feeds, trims spaces and tabs (never line feeds)
    // from both ends of each chunk and drops the chunks left empty.
    static QStringList paragraphs(const QString& body);
};

} // namespace quorvane
