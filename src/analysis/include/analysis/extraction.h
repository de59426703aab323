#pragma once

// From an opened document to the sentences a check sends: the style filter, the length filter and sentence
// splitting, as plain text lists, and the same sentences with where each came from.

#include "analysis/text.h"
#include "platform/document.h"

#include <cstddef>
#include <string>
#include <vector>

namespace analysis {

using platform::Document;
using platform::ParagraphPlace;

// Paragraphs shorter than this (after trimming) are not checked: kept only when longer than 12 characters.
inline constexpr std::size_t paragraph_min_length = 12;
// Sentences are kept only when longer than 10 characters, the appended full stop included.
inline constexpr std::size_t sentence_min_length = 10;

// True for the styles whose paragraphs are never checked: Title, Heading 1 (any letter case) and Quote.
bool is_excluded_style(const std::string& style_name);

// Texts of the paragraphs whose style is not excluded, in document order.
TextList filter_style(const Document& document);
// Each string trimmed of white space; only those longer than `length` characters kept.
TextList filter_short_text(const TextList& list1, std::size_t length);
// Sentences cut at the Chinese full stop.
TextList split_text(const TextList& list1);
// Sentences cut at the Chinese full stop and the Chinese semicolon.
TextList split_text2(const TextList& list1);

// Where a sentence stands in the document. Offsets count characters (code points) of the paragraph's text
// as read (Document::paragraphs[paragraph].text, untrimmed, tabs and line breaks included).
struct SentenceOrigin {
    std::size_t paragraph = 0;  // index into Document::paragraphs
    ParagraphPlace place = ParagraphPlace::body;
    std::size_t begin = 0;  // first character of the sentence
    std::size_t end = 0;    // just past the sentence's text, its closing "。" not included
    // True when the sentence's closing "。" is the paragraph's own, the character at `end`; false when it was
    // appended (the paragraph's last piece, or a piece cut at "；").
    bool stop_in_text = false;

    bool operator==(const SentenceOrigin&) const = default;
};

// A sentence as sent: its text (ending in the "。" a check sends) and where it came from. The characters of
// text but its last are the paragraph's characters [begin, end).
struct Sentence {
    std::string text;
    SentenceOrigin origin;
};

// The sentences of a document a check sends, in order: split_text (or split_text2 when at_semicolon) of the
// paragraphs filter_style and filter_short_text keep, each with its origin.
std::vector<Sentence> checkable_sentences(const Document& document, bool at_semicolon);

// Every sentence a reader sees, for the built-in checker: the sentences of every paragraph whatever its style
// or length (titles, headings, table cells, short lines), cut as checkable_sentences cuts them, pieces of only
// marks and spaces left out unless checkable_sentences gives them. sent[i] says whether sentences[i] is also one checkable_sentences gives (the same
// text from the same place): what the service is asked about when both check.
struct ReadableSentences {
    std::vector<Sentence> sentences;
    std::vector<bool> sent;
};
ReadableSentences readable_sentences(const Document& document, bool at_semicolon);

// Just the texts of a list of sentences.
TextList texts_of(const std::vector<Sentence>& sentences);

}  // namespace analysis
