#pragma once

// Word classes and lemmas for topic keys: which words of a subject line are nouns, verbs or
// adjectives, and their dictionary forms.
//
// For one word (as a word division hands it over, without spaces or punctuation):
// - a number, or a function word of any of the fifteen lexicon languages (determiners,
//   pronouns, prepositions, conjunctions, auxiliaries and modals, negations, a few common
//   adverbs), has no class;
// - otherwise English WordNet decides: the word's noun reading first, then its verb reading,
//   then its adjective reading, each found through WordNet's exception lists and detachment
//   rules ("notes" -> note, "moved" -> move, "happier" -> happy); the lemma is lower case;
// - a word WordNet knows only as an adverb has no class;
// - every other word (names, words of other languages) is a noun with itself as lemma.
//
// Function words are matched without regard to case and across all fifteen languages at
// once, since a subject is too short to tell its language: a word that is a function word in
// any of them has no class even where it is an English noun or verb ("car" and "door" are
// French and Dutch conjunctions and prepositions, "man" and "war" German pronoun and verb).
//
// WordNet's data is compiled into the library, so every process and every release built from
// the same data gives the same answers: stored topic keys are derived from them. All members
// are thread-safe.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>

namespace quorvane {

class WordClassTagger {
public:
    enum class WordClass { none, noun, verb, adjective };

    struct Tag {
        WordClass wordClass = WordClass::none;
        QString lemma; // empty when the word has no class
        bool operator==(const Tag&) const = default;
    };

    static Tag tag(QStringView word);
    static QList<Tag> tagWords(const QStringList& words);
    // The tags of `text`'s words, divided as the text services divide words, in text order.
    static QList<Tag> tagText(QStringView text);

    // Builds the function-word set and pages the packed tables in, so that the first tagging
    // on the main thread does not pay for it. Call it off the main thread at start-up; calling
    // it again, or tagging while it runs, is safe.
    static void warmUp();

    // The size in bytes of the packed WordNet tables compiled into the library.
    static std::size_t packedTableBytes();
};

} // namespace quorvane
