// The drafting rules' hot paths: both rewrite validators on a 4,000-character draft whose
// rewrite keeps too few of the original's stems for the vocabulary check to decide (so the
// edit ratio runs over the whole text), and the main thread's share of building a reply
// prompt and a styled reply prompt for a 20 KB thread (the styled reply's awaited style
// context is not the main thread's and is left out: the main thread's CPU time is measured).
#include <benchmark/benchmark.h>

#include "composebridge/ComposeErrors.h"
#include "drafting/DraftRewrite.h"
#include "drafting/PromptBuilder.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <ctime>
#include <functional>

using namespace quorvane;
using namespace Qt::StringLiterals;

namespace {

// Builds repeatable mail text from six sentences and feeds it to the rewrite validators and the
// prompt builder. For the validators, draftOf makes the original, reworded swaps its words, and
// sharedStemShare confirms beforehand that the two are far enough apart for the edit ratio to run.
// For the prompts, thread nests drafts into a quoted conversation and promptOnMainThread reports
// the calling thread's CPU time by hand. A run whose input or prompt lacks the expected shape ends
// with an error.
const QStringList kSentences = {
    u"Thanks for sending the revised delivery schedule over this morning."_s,
    u"We went through the volumes with the warehouse team and the figures look tight but doable."_s,
    u"Could you confirm whether the pallet count includes the returns from the northern site?"_s,
    u"Legal would like to see the liability clause again before we sign anything."_s,
    u"If the price holds we can commit to the first two quarters without further review."_s,
    u"Let me know whether a call on Thursday afternoon works for your side."_s,
};

// Other words for most of the above, so that a rewrite keeps few of the original's stems.
const QHash<QString, QString> kSynonyms = {
    {u"thanks"_s, u"cheers"_s},        {u"sending"_s, u"mailing"_s},     {u"revised"_s, u"updated"_s},
    {u"delivery"_s, u"shipping"_s},    {u"schedule"_s, u"timetable"_s},  {u"morning"_s, u"forenoon"_s},
    {u"through"_s, u"across"_s},       {u"volumes"_s, u"quantities"_s},  {u"warehouse"_s, u"depot"_s},
    {u"figures"_s, u"numbers"_s},      {u"tight"_s, u"narrow"_s},        {u"doable"_s, u"feasible"_s},
    {u"could"_s, u"might"_s},          {u"confirm"_s, u"verify"_s},      {u"whether"_s, u"if"_s},
    {u"pallet"_s, u"crate"_s},         {u"count"_s, u"tally"_s},         {u"includes"_s, u"covers"_s},
    {u"returns"_s, u"refunds"_s},      {u"northern"_s, u"upper"_s},      {u"legal"_s, u"counsel"_s},
    {u"would"_s, u"shall"_s},          {u"liability"_s, u"indemnity"_s}, {u"clause"_s, u"section"_s},
    {u"again"_s, u"anew"_s},           {u"before"_s, u"prior"_s},        {u"anything"_s, u"papers"_s},
    {u"price"_s, u"cost"_s},           {u"holds"_s, u"stays"_s},         {u"commit"_s, u"pledge"_s},
    {u"first"_s, u"initial"_s},        {u"quarters"_s, u"periods"_s},    {u"without"_s, u"sans"_s},
    {u"further"_s, u"extra"_s},        {u"review"_s, u"audit"_s},        {u"thursday"_s, u"friday"_s},
    {u"afternoon"_s, u"evening"_s},    {u"works"_s, u"suits"_s},
};

// Repeats the sentences in order until the length is reached, then cuts there, often in mid-word.
// Trimming comes after the cut, so the result is shorter than asked when the cut falls just behind
// a space or line break.
QString draftOf(qsizetype length)
{
    QString text;
    // Every fourth sentence ends a line (i = 3, 7, 11) and the others are followed by a space.
    for (int i = 0; text.size() < length; ++i)
        text += kSentences[i % kSentences.size()] + (i % 4 == 3 ? u"\n"_s : u" "_s);
    text.truncate(length);
    return text.trimmed();
}

// Replaces whole runs of letters and copies all other characters, so line breaks and punctuation
// stay in place.
QString reworded(const QString& text)
{
    QString out;
    QString word;
    const auto flush = [&] {
        // Looked up in lower case, with the word as written for a fallback: "Thanks" becomes
        // "cheers" and loses its capital, while "We" has no entry and stays. With no word pending,
        // as between a comma and the space after it, this adds nothing.
        out += kSynonyms.value(word.toLower(), word);
        word.clear();
    };
    for (QChar c : text) {
        if (c.isLetter()) {
            word += c;
            continue;
        }
        flush();
        out += c;
    }
    // A text that ends in a letter, as a cut draft can, still has its last word pending here.
    flush();
    return out;
}

// The share of the original's distinct stems that the rewrite keeps, a stem being the first five
// characters of a word. "confirm" counts as "confi", and its replacement "verify" gives "verif",
// so that stem is lost. The original needs at least one word of more than three characters, since
// its stem count is the divisor.
double sharedStemShare(const QString& original, const QString& revised)
{
    QSet<QString> before;
    QSet<QString> after;
    for (const QString& w : Actions::RewriteChecks::words(original))
        if (w.size() > 3)
            before.insert(w.left(5));
    for (const QString& w : Actions::RewriteChecks::words(revised))
        if (w.size() > 2)
            after.insert(w.left(5));
    qsizetype kept = 0;
    for (const QString& s : before)
        kept += after.contains(s) ? 1 : 0;
    return double(kept) / double(before.size());
}

// Turns a validator's verdict into a word for the label. A safety error means refused; any other
// exception passes through, so a different failure is not mistaken for a verdict.
std::string outcome(const std::function<QString()>& validate)
{
    try {
        validate();
        return "accepted";
    } catch (const DraftRewriteSafetyError&) {
        return "refused";
    }
}

void BM_BothValidatorsOn4000Characters(benchmark::State& state)
{
    const QString original = draftOf(4000);
    const QString revised = reworded(original);
    // From one half upwards the vocabulary check could decide alone, and the run would time a
    // shorter path than the one meant. Changes to the sentences or synonyms can trip this.
    if (sharedStemShare(original, revised) >= 0.5) {
        state.SkipWithError("the rewrite keeps too many stems: the edit ratio would not run");
        return;
    }
    std::string proofread;
    std::string restyled;
    for (auto _ : state) {
        // Either verdict is acceptable here; it is only shown in the label. The exception of a
        // refusal is part of the measured time.
        proofread = outcome([&] { return Actions::validatedDraftRewrite(original, revised); });
        restyled = outcome([&] { return Actions::validatedStyledRewrite(original, revised); });
    }
    // The ratio is computed once more outside the loop, for display.
    state.SetLabel("proofreading " + proofread + ", restyling " + restyled + " (edit ratio "
                   + std::to_string(Actions::RewriteChecks::normalizedEditRatio(original, revised)) + ")");
}
BENCHMARK(BM_BothValidatorsOn4000Characters)->Unit(benchmark::kMillisecond);

// --- Prompts for a 20 KB thread ---

const UserIdentity kIdentity{u"ana@northwind.example"_s, {u"ana@northwind.example"_s}, u"Ana Silva"_s};

// Builds the conversation as one body, the unquoted message first and more deeply quoted ones
// after it, with the three writers taking turns.
QString thread(qsizetype bytes)
{
    const QStringList writers = {u"Carl Diaz <carl@northwind.example>"_s, u"Dee Lo <dee@acme.test>"_s,
                                 u"Ana Silva <ana@northwind.example>"_s};
    QString body;
    // A QString holds two bytes per character, so 20 × 1,024 bytes are reached at 10,240
    // characters. Whole messages are added, so the body ends somewhat above that.
    for (int depth = 0; body.size() * 2 < bytes; ++depth) {
        QString message = draftOf(900) + u"\n\nBest regards,\n"_s + writers[depth % writers.size()] + u"\n"_s;
        // The first message has no attribution line. The next one has it but no quote mark yet,
        // since the prefix is repeated depth - 1 times; depth 3 puts "> > " before each line.
        if (depth > 0) {
            QStringList lines = (u"On Mon, 2 Mar 2026 at 10:00, "_s + writers[depth % writers.size()]
                                 + u" wrote:\n"_s + message)
                                    .split(u'\n');
            for (QString& line : lines)
                line = QString(u"> "_s).repeated(depth - 1) + line;
            message = lines.join(u'\n');
        }
        body += message + u"\n"_s;
    }
    return body;
}

QCoro::Task<std::optional<UserIdentity>> knownIdentity()
{
    co_return kIdentity;
}

PromptInputs threadInputs()
{
    PromptInputs in;
    in.input = u"confirm Thursday, ask about the pallet count"_s;
    in.tone = PanelTone::warm;
    in.replyAllSelected = true;
    MailMessageRef m;
    m.subject = u"Delivery schedule"_s;
    m.sender = u"Carl Diaz <carl@northwind.example>"_s;
    m.senderAddress = u"carl@northwind.example"_s;
    // The first recipient is the address of kIdentity, so a reply to all has the user among the
    // recipients and one other person besides the sender.
    m.recipients = {u"ana@northwind.example"_s, u"dee@acme.test"_s};
    m.content = thread(20 * 1024);
    m.account = u"Work"_s;
    m.accountID = u"work"_s;
    m.hasLoadedContent = true;
    in.runtimeMessage = m;
    return in;
}

// Milliseconds, so 2 s and 5,000,000 ns give 2,005.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void promptOnMainThread(benchmark::State& state, PanelAction action)
{
    PromptServices services;
    services.identity = [] { return knownIdentity(); };
    // Stands for the indexer's answer, which is computed on the pool and not timed here.
    services.styleContext = [](const StyleContextRequest&) { return u"STYLE EXAMPLES\n..."_s; };
    // Built once, so making the thread text is not part of the figure.
    const PromptInputs in = threadInputs();
    qsizetype length = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        // Runs an event loop until the task is done; time spent asleep in it does not advance the
        // thread's CPU clock.
        const BuiltPrompt prompt = QCoro::waitFor(PromptBuilder::build(action, in, services));
        // The helper counts in milliseconds and the library expects seconds, hence the division.
        // It is taken before the checks below, so their searches through the prompt are not
        // counted.
        state.SetIterationTime((threadCpuMs() - start) / 1e3);
        length = prompt.system.size() + prompt.user.size();
        if (!prompt.system.contains(u"=== CONTEXT BRIEFING ==="_s) || !prompt.user.endsWith(u"in the email."_s)) {
            state.SkipWithError("the prompt lacks its briefing or its cue block");
            return;
        }
    }
    // The system and user parts of the last prompt built, in characters; the inputs are the same
    // in each iteration.
    state.counters["prompt_chars"] = double(length);
    state.SetLabel("main thread CPU time per prompt");
}

void BM_ReplyPromptFor20KBThread(benchmark::State& state)
{
    promptOnMainThread(state, PanelAction::reply);
}
// Manual time is required here, since the figure is the one set by hand in promptOnMainThread.
BENCHMARK(BM_ReplyPromptFor20KBThread)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StyledReplyPromptFor20KBThread(benchmark::State& state)
{
    promptOnMainThread(state, PanelAction::replyStyled);
}
BENCHMARK(BM_StyledReplyPromptFor20KBThread)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
