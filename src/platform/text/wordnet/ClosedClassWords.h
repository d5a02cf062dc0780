#pragma once

// Function words of the fifteen lexicon languages, for the word-class tagger: determiners,
// pronouns, prepositions, conjunctions, auxiliaries and modals, negations and a few common
// adverbs. Lower case where the script has case.

#include <span>

namespace quorvane::wordnet {

struct ClosedClassList {
    const char* language; // BCP 47 code of the lexicon
    std::span<const char* const> words;
};

// English first; the others in the lexicons' order.
std::span<const ClosedClassList> closedClassLists();

} // namespace quorvane::wordnet
