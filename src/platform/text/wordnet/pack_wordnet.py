#!/usr/bin/env python3
"""Packs WordNet's English indexes and exception lists into a C++ source for the word-class
tagger, so that the library carries them and never reads the system's copy at run time.

Usage: pack_wordnet.py <wordnet folder> <output .cpp>

Only single words are kept (entries joined by "_" can never be one word of a subject).
Output: the lemmas, sorted byte-wise as UTF-8, in blocks of 16. A block's first lemma is
written whole, each later one as the length of the prefix it shares with the one before (one
byte) and the rest; every lemma ends with one byte holding its parts of speech (noun 1, verb 2,
adjective 4, adverb 8), which no UTF-8 text byte can be. And the exception lists, sorted by
inflected form, as "form\\tbase" records each followed by its part-of-speech byte.
"""
import os
import sys

BLOCK = 16
PARTS = [("noun", 1), ("verb", 2), ("adj", 4), ("adv", 8)]


def single_word(word):
    return "_" not in word and word and all(ord(c) >= 0x20 for c in word)


def read_lines(path):
    with open(path, encoding="utf-8", errors="strict") as f:
        for line in f:
            # The index files open with a licence text whose lines begin with spaces.
            if line.startswith(" ") or not line.strip():
                continue
            yield line.split()


def c_string(data):
    """Emits bytes as adjacent C string literals of modest line length."""
    out = []
    line = []
    width = 0
    for b in data:
        if b == 0x22 or b == 0x5C:
            piece = "\\" + chr(b)
        elif 0x20 <= b < 0x7F and not (b == 0x3F):  # no "?" so that no trigraph can form
            piece = chr(b)
        else:
            piece = "\\%03o" % b
        line.append(piece)
        width += len(piece)
        if width >= 100:
            out.append('"' + "".join(line) + '"')
            line, width = [], 0
    if line:
        out.append('"' + "".join(line) + '"')
    return "\n    ".join(out) if out else '""'


def main():
    folder, output = sys.argv[1], sys.argv[2]
    masks = {}
    for part, bit in PARTS:
        for fields in read_lines(os.path.join(folder, "index." + part)):
            word = fields[0]
            if single_word(word):
                masks[word] = masks.get(word, 0) | bit
    exceptions = {}
    for part, bit in PARTS:
        for fields in read_lines(os.path.join(folder, part + ".exc")):
            form, bases = fields[0], fields[1:]
            if not single_word(form):
                continue
            for base in bases:
                if single_word(base):
                    key = (form, base)
                    exceptions[key] = exceptions.get(key, 0) | bit

    lemma_blob = bytearray()
    offsets = []
    previous = b""
    for i, word in enumerate(sorted(masks, key=lambda w: w.encode("utf-8"))):
        data = word.encode("utf-8")
        if i % BLOCK == 0:
            offsets.append(len(lemma_blob))
            lemma_blob += data
        else:
            shared = 0
            while shared < min(len(previous), len(data), 255) and previous[shared] == data[shared]:
                shared += 1
            lemma_blob += bytes([shared]) + data[shared:]
        lemma_blob += bytes([masks[word]])
        previous = data
    exc_blob = bytearray()
    exc_offsets = []
    for form, base in sorted(exceptions, key=lambda k: (k[0].encode("utf-8"), k[1].encode("utf-8"))):
        exc_offsets.append(len(exc_blob))
        exc_blob += form.encode("utf-8") + b"\t" + base.encode("utf-8") + bytes([exceptions[(form, base)]])

    def offsets_text(values):
        rows = []
        for i in range(0, len(values), 12):
            rows.append(", ".join(str(v) for v in values[i:i + 12]))
        return ",\n    ".join(rows)

    text = f"""// Generated from WordNet's index and exception files when the library is built; do not edit.
#include "platform/text/wordnet/WordNetTable.h"

namespace quorvane::wordnet {{

const char lemmaBytes[] =
    {c_string(lemma_blob)};
const std::uint32_t lemmaBlockOffsets[] = {{
    {offsets_text(offsets)}}};
const std::size_t lemmaBlockCount = {len(offsets)};
const std::size_t lemmaBlockSize = {BLOCK};
const std::size_t lemmaCount = {len(masks)};
const std::size_t lemmaBytesSize = {len(lemma_blob)};

const char exceptionBytes[] =
    {c_string(exc_blob)};
const std::uint32_t exceptionOffsets[] = {{
    {offsets_text(exc_offsets)}}};
const std::size_t exceptionCount = {len(exc_offsets)};
const std::size_t exceptionBytesSize = {len(exc_blob)};

}} // namespace quorvane::wordnet
"""
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(text)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
