#pragma once

// WordNet's English lemmas and exception lists as packed into the library at build time by
// pack_wordnet.py (see there for the layout). Read only by the word-class tagger.

#include <cstddef>
#include <cstdint>

namespace quorvane::wordnet {

enum PartOfSpeech : std::uint8_t { noun = 1, verb = 2, adjective = 4, adverb = 8 };

extern const char lemmaBytes[];
extern const std::uint32_t lemmaBlockOffsets[];
extern const std::size_t lemmaBlockCount;
extern const std::size_t lemmaBlockSize;
extern const std::size_t lemmaCount;
extern const std::size_t lemmaBytesSize;

extern const char exceptionBytes[];
extern const std::uint32_t exceptionOffsets[];
extern const std::size_t exceptionCount;
extern const std::size_t exceptionBytesSize;

} // namespace quorvane::wordnet
