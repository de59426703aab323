#pragma once

// The built-in checker: a correction client that runs inside the program. It answers like the service (a reply
// whose fragments are GBK byte offsets into its text, each with ori_frag and correct_frag, and correct_query),
// so every later step treats its findings like the service's. It flags only what is wrong wherever it stands:
//  - words from a dictionary of misspellings (wrong forms that are never correct Chinese) and the user's pairs;
//  - a character doubled by a slip (的的), unless the stretch is one where the doubling is right (的的确确);
//  - a slip judged by a word trigram language model (checker/language_judge.h): a character that sounds or looks
//    like the right one, two neighbours read alike as another word, a confused 的/地/得 and the like, a character
//    left out or one too many; beside it, the older judge by jieba's word frequencies (typo_finder.h) adds its
//    shape-alike characters and the substitutions seen in real text; without the model (not installed), that
//    judge stands in alone, and the checker says so once;
//  - punctuation: half-width , ; : ? ! and ( ) in Chinese text, doubled marks (，，), quotation marks and
//    brackets without a partner in their paragraph (an opening quotation mark left open only as a suggestion: a
//    quotation may run on over paragraphs), a space between two Chinese characters,
//    a half-width full stop ending a Chinese sentence;
//  - the rules of the national standards for punctuation and numbers (GB/T 15834—2011, GB/T 15835—2011), each
//    finding naming its rule and clause (rules.h); suggestions and the official-document profile (GB/T 9704—2012)
//    only when asked for.

#include "analysis/correction.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace checker {
class LanguageJudge;
}

namespace analysis {

// A wrong form and its correction.
struct WordPair {
    std::string wrong;
    std::string right;
};

// The lists the checker works from.
struct CheckerWords {
    std::vector<WordPair> misspellings;
    std::vector<std::string> doubled_slips;         // single characters whose doubling is a typing slip
    std::vector<std::string> valid_reduplications;  // stretches in which such a doubling is right
};

// The lists built into the program.
const CheckerWords& builtin_checker_words();

// The checker's dictionary: the lists compiled for matching, made once and shared by every checker using it.
class CheckerDictionary;
// The stretches a document repeats (typo_finder.h).
class DocumentStretches;

// A dictionary from the lists and the user's own pairs; a user's pair for a wrong form the lists also hold
// wins. Wrong forms shorter than two characters are left out: they would be flagged everywhere.
std::shared_ptr<const CheckerDictionary> make_checker_dictionary(const CheckerWords& words,
                                                                 const std::vector<WordPair>& user_pairs = {});

// Which of the rules that are off by default run.
struct LocalCheckerOptions {
    bool suggestions = false;       // the rules that are right more often than not (check --suggestions)
    bool official_profile = false;  // the official-document rules of GB/T 9704—2012 (check --profile official)
    bool language_model = true;     // judge slips by the language model when it is installed
};

class LocalChecker final : public CorrectionClient {
public:
    explicit LocalChecker(std::shared_ptr<const CheckerDictionary> dictionary, LocalCheckerOptions options = {});
    ~LocalChecker() override;

    // The sentence judged on its own, as if it were its whole paragraph.
    EcnetResult ecnet(const std::string& sentence) override;
    // The sentence judged within its paragraph: quotation marks and brackets are paired across sentences.
    EcnetResult ecnet_in_paragraph(const std::string& sentence, std::string_view paragraph,
                                   const SentenceOrigin& origin) override;

    // The reply for a sentence (no fragments when nothing is wrong). Its text is the sentence, extended by the
    // paragraph's next character when that doubles the sentence's closing mark (。。), so the doubling shows.
    CorrectionReply check(const std::string& sentence, std::string_view paragraph, const SentenceOrigin& origin);
    CorrectionReply check(const std::string& sentence);
    // The document whose sentences come next: a stretch it repeats several times is a house term, never taken
    // for a typo. Without it, each paragraph is judged as if it were the whole document.
    void begin_document(const Document& document) override;
    // The language model's judge, for measuring it with other settings; null without the model.
    checker::LanguageJudge* judge() { return judge_.get(); }

private:
    struct ParagraphFindings;
    // The findings of a paragraph, judged once for all its sentences.
    const ParagraphFindings& findings_for(std::string_view paragraph);
    // The reply for the sentence made of the last paragraph's characters [b, e), then "。" when closed.
    CorrectionReply reply_for(const std::string& sentence, std::size_t b, std::size_t e, bool closed,
                              bool stop_in_text);

    std::shared_ptr<const CheckerDictionary> dictionary_;
    LocalCheckerOptions options_;
    // The findings of the last paragraph judged: its sentences come one after another.
    std::unique_ptr<ParagraphFindings> last_;
    std::unique_ptr<const DocumentStretches> document_;
    std::unique_ptr<checker::LanguageJudge> judge_;  // null without the model
};

// Whether the language model is installed and loads; why not, in English, when it does not.
bool language_model_available(std::string* why = nullptr);

}  // namespace analysis
