#pragma once

// The built-in checker as a correction client (checker/paragraph_checker.h): it runs inside the program and
// answers like the service (a reply whose fragments are GBK byte offsets into its text, each with ori_frag and
// correct_frag, and correct_query), so every later step treats its findings like the service's. A paragraph is
// judged once, as a whole, for all its sentences.

#include "analysis/correction.h"
#include "checker/dictionary.h"
#include "checker/options.h"
#include "checker/paragraph_checker.h"

#include <memory>
#include <string>
#include <string_view>

namespace analysis {

// The checker's lists, dictionary and options, as the run hands them on.
using checker::builtin_checker_words;
using checker::CheckerDictionary;
using checker::CheckerWords;
using checker::language_model_available;
using checker::LocalCheckerOptions;
using checker::make_checker_dictionary;
using checker::WordPair;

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
    checker::LanguageJudge* judge();

private:
    struct ParagraphFindings;
    // The findings of a paragraph, judged once for all its sentences.
    const ParagraphFindings& findings_for(std::string_view paragraph);
    // The reply for the sentence made of the last paragraph's characters [b, e), then "。" when closed.
    CorrectionReply reply_for(const std::string& sentence, std::size_t b, std::size_t e, bool closed,
                              bool stop_in_text);

    std::unique_ptr<checker::ParagraphChecker> checker_;
    // The findings of the last paragraph judged: its sentences come one after another.
    std::unique_ptr<ParagraphFindings> last_;
};

}  // namespace analysis
