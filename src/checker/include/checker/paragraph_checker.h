#pragma once

// The built-in checker: what is wrong in a paragraph of Chinese text wherever it stands, in the paragraph's code
// points. It flags:
//  - words from a dictionary of misspellings (wrong forms that are never correct Chinese) and the user's pairs;
//  - a character doubled by a slip (的的), unless the stretch is one where the doubling is right (的的确确);
//  - a slip judged by a word trigram language model (language_judge.h): a character that sounds or looks like the
//    right one, two neighbours read alike as another word, a confused 的/地/得 and the like, a character left
//    out or one too many; beside it, the older judge by jieba's word frequencies (the typo finder) adds its
//    shape-alike characters and the substitutions seen in real text; without the model (not installed), that
//    judge stands in alone, and the checker says so once;
//  - punctuation: half-width , ; : ? ! and ( ) in Chinese text, doubled marks (，，), quotation marks and
//    brackets without a partner in their paragraph (an opening quotation mark left open only as a suggestion: a
//    quotation may run on over paragraphs), a space between two Chinese characters, a half-width full stop ending
//    a Chinese sentence;
//  - the rules of the national standards for punctuation and numbers (GB/T 15834—2011, GB/T 15835—2011), each
//    finding naming its rule and clause (rules.h); suggestions and the official-document profile (GB/T 9704—2012)
//    only when asked for.

#include "checker/dictionary.h"
#include "checker/issue.h"
#include "checker/options.h"
#include "platform/document.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

class LanguageJudge;
// The stretches a document repeats.
class DocumentStretches;

// A paragraph decoded once: its code points and where each starts in the UTF-8 bytes.
struct DecodedText {
    std::u32string cps;
    std::vector<std::uint32_t> at;  // byte offset of every code point, then the size

    explicit DecodedText(std::string_view text);
    std::size_t size() const { return cps.size(); }
};

class ParagraphChecker {
public:
    explicit ParagraphChecker(std::shared_ptr<const CheckerDictionary> dictionary, LocalCheckerOptions options = {});
    ~ParagraphChecker();
    ParagraphChecker(const ParagraphChecker&) = delete;
    ParagraphChecker& operator=(const ParagraphChecker&) = delete;

    // The document whose paragraphs come next: a stretch it repeats several times is a house term, never taken
    // for a typo. Without it, each paragraph is judged as if it were the whole document.
    void begin_document(const platform::Document& document);

    // Everything found in the paragraph `text` (decoded as `decoded`), ordered by where it begins, none
    // overlapping another. Japanese text (any kana) is not judged.
    std::vector<Issue> check(std::string_view text, const DecodedText& decoded);

    // The language model's judge, for measuring it with other settings; null without the model.
    LanguageJudge* judge() { return judge_.get(); }

private:
    std::shared_ptr<const CheckerDictionary> dictionary_;
    LocalCheckerOptions options_;
    std::unique_ptr<const DocumentStretches> document_;
    std::unique_ptr<LanguageJudge> judge_;  // null without the model
};

// Whether the language model is installed and loads; why not, in English, when it does not.
bool language_model_available(std::string* why = nullptr);

}  // namespace checker
