#pragma once

// How the checkers are put together for a run: the service and the built-in checker side by side, and the
// user's known words taken out of whatever either of them finds.

#include "analysis/correction.h"

#include <memory>
#include <string>
#include <vector>

namespace analysis {

class WordMatcher;

// Terms never to flag: names, product terms, house spellings.
class KnownWords {
public:
    explicit KnownWords(const std::vector<std::string>& words);
    ~KnownWords();

    // Drops the fragments that overlap an occurrence of a known word in the reply's text. When any is dropped,
    // correct_query is made again from the text and the corrections of the fragments kept.
    void drop_known(CorrectionReply& reply) const;

private:
    std::unique_ptr<const WordMatcher> matcher_;
};

// Any checker, with the known words' fragments dropped from its replies; a reply left without fragments is no
// finding.
class KnownWordsFilter final : public CorrectionClient {
public:
    KnownWordsFilter(std::unique_ptr<CorrectionClient> checker, std::shared_ptr<const KnownWords> known);

    EcnetResult ecnet(const std::string& sentence) override;
    EcnetResult ecnet_in_paragraph(const std::string& sentence, std::string_view paragraph,
                                   const SentenceOrigin& origin) override;
    void begin_document(const Document& document) override { checker_->begin_document(document); }

private:
    EcnetResult filtered(EcnetResult result) const;

    std::unique_ptr<CorrectionClient> checker_;
    std::shared_ptr<const KnownWords> known_;
};

// The service asked about every sentence, with the built-in checker's fragments merged into its reply. When
// the service fails, the built-in checker's reply is the answer and the service's failure goes with it.
class ServiceWithLocal final : public CorrectionClient {
public:
    ServiceWithLocal(std::unique_ptr<CorrectionClient> service, std::unique_ptr<CorrectionClient> local);

    EcnetResult ecnet(const std::string& sentence) override;
    EcnetResult ecnet_in_paragraph(const std::string& sentence, std::string_view paragraph,
                                   const SentenceOrigin& origin) override;
    void begin_document(const Document& document) override
    {
        service_->begin_document(document);
        local_->begin_document(document);
    }

private:
    static EcnetResult merged(EcnetResult service, EcnetResult local);

    std::unique_ptr<CorrectionClient> service_;
    std::unique_ptr<CorrectionClient> local_;
};

// The service's reply with the built-in checker's fragments added: none twice, and where two overlap the
// service's is kept; fragments in text order. The texts must agree in GBK (one may run on past the other, as
// when the built-in checker shows a doubled closing mark); otherwise the service's reply is kept as it is.
CorrectionReply merge_replies(CorrectionReply service, const CorrectionReply& local);

// The text with each fragment replaced by its correct_frag; a fragment overlapping an earlier one is skipped.
std::string apply_corrections(const std::string& text, const std::vector<ErrorFragment>& fragments);

}  // namespace analysis
