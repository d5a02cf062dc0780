#pragma once

// The pure rules of the compose-window bridge: which window and which editor element to
// trust, how addresses compare, when a selection is proven and when a write is verified.

#include "composebridge/ComposeSessionMetadata.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quorvane {

// The facts about one compose window that the window resolvers judge.
struct ComposeWindowCandidate {
    int id = 0;
    QString subject;
    std::optional<QString> fromAddress;
    int toCount = 0;
    int ccCount = 0;
    int bccCount = 0;
    bool isFocused = false;
    bool isMain = false;
    bool isMinimized = false;
    bool operator==(const ComposeWindowCandidate&) const = default;
};

// The facts about one candidate editor element.
struct ComposeEditorElementFacts {
    QString role;
    bool valueIsSettable = false;
    bool focusIsSettable = false;
    QSet<QString> parameterizedAttributes;
    bool operator==(const ComposeEditorElementFacts&) const = default;
};

namespace ComposeWindowResolver {
// The one candidate that is the session the metadata describes, when it is focused or main.
std::optional<int> select(const QList<ComposeWindowCandidate>& candidates, const ComposeSessionMetadata& metadata);
// The first piece with "@" (else the whole text), trimmed of brackets, quotes, dashes and
// spaces, lower-cased; none when nothing is left.
std::optional<QString> normalizedAddress(const std::optional<QString>& text);
} // namespace ComposeWindowResolver

namespace FrontmostComposeWindowResolver {
// The one candidate that is focused, main and not minimized.
std::optional<int> select(const QList<ComposeWindowCandidate>& candidates);
} // namespace FrontmostComposeWindowResolver

namespace ComposeEditorElementResolver {
// One settable web area; else one focusable editor that can replace ranges; else none.
std::optional<qsizetype> select(const QList<ComposeEditorElementFacts>& facts);
} // namespace ComposeEditorElementResolver

namespace ComposeEditorBridge {
// The address in a From value ("Name <a@b>" gives "a@b"); none without "@".
std::optional<QString> emailAddress(const QString& text);
// Both trimmed, neither empty, equal ignoring case.
bool replySubjectMatches(const QString& expected, const std::optional<QString>& actual);
} // namespace ComposeEditorBridge

namespace ComposeRangedWrite {
// Spaces of every kind at the ends dropped, runs of them inside made one space.
QString verificationForm(const QString& text);
// Whether the text read back is the expansion followed by the preserved tail.
bool isVerified(const QString& written, const QString& expansion, const QString& preservedTail);
} // namespace ComposeRangedWrite

namespace VeskCompose {

struct LineSelectionPlan {
    int lineBreakCount = 0;
    bool hasTrailingText = false;
    bool operator==(const LineSelectionPlan&) const = default;
};

enum class SelectionStep {
    extendByCharacter, // Shift+Right
    extendToLineEnd,   // Shift+line end
};

// CR LF and lone CR become LF.
QString normalizedLineBreaks(const QString& text);
bool selectionIsProven(const std::optional<QString>& selected, const QString& target);
LineSelectionPlan lineSelectionPlan(const QString& span);
std::optional<SelectionStep> selectionCorrection(const QString& selected, const QString& target);

} // namespace VeskCompose

// Line breaks (LF, VT, FF, CR, NEL, U+2028, U+2029) trimmed from both ends.
QString trimmedLineBreaks(const QString& text);

} // namespace quorvane
