#include "analysis/local_checker.h"

#include "char_offsets.h"

#include <algorithm>
#include <cstdint>

namespace analysis {

namespace {

constexpr std::string_view full_stop = "\u3002";  // 。

}  // namespace

struct LocalChecker::ParagraphFindings {
    std::string paragraph;
    checker::DecodedText decoded;
    std::vector<checker::Issue> issues;
};

LocalChecker::LocalChecker(std::shared_ptr<const CheckerDictionary> dictionary, LocalCheckerOptions options)
    : checker_(std::make_unique<checker::ParagraphChecker>(std::move(dictionary), options))
{
}

LocalChecker::~LocalChecker() = default;

checker::LanguageJudge* LocalChecker::judge()
{
    return checker_->judge();
}

void LocalChecker::begin_document(const Document& document)
{
    checker_->begin_document(document);
    last_.reset();
}

EcnetResult LocalChecker::ecnet(const std::string& sentence)
{
    return {check(sentence)};
}

EcnetResult LocalChecker::ecnet_in_paragraph(const std::string& sentence, std::string_view paragraph,
                                             const SentenceOrigin& origin)
{
    return {check(sentence, paragraph, origin)};
}

const LocalChecker::ParagraphFindings& LocalChecker::findings_for(std::string_view paragraph)
{
    if (!last_ || last_->paragraph != paragraph) {
        checker::DecodedText decoded(paragraph);
        auto issues = checker_->check(paragraph, decoded);
        last_ = std::make_unique<ParagraphFindings>(
            ParagraphFindings{std::string(paragraph), std::move(decoded), std::move(issues)});
    }
    return *last_;
}

CorrectionReply LocalChecker::check(const std::string& sentence)
{
    // The sentence stands for its paragraph; its closing "。", when it has one, is the paragraph's own.
    const std::size_t length = findings_for(sentence).decoded.size();
    const bool closed = sentence.ends_with(full_stop);
    return reply_for(sentence, 0, closed ? length - 1 : length, closed, closed);
}

CorrectionReply LocalChecker::check(const std::string& sentence, std::string_view paragraph,
                                    const SentenceOrigin& origin)
{
    // The sentence is the paragraph's characters [begin, end) and a closing "。", the paragraph's own when
    // stop_in_text. A sentence that is not what its origin says is judged on its own.
    const checker::DecodedText& d = findings_for(paragraph).decoded;
    const std::size_t b = origin.begin;
    const std::size_t e = origin.end;
    const std::string_view body = std::string_view(sentence).substr(0, sentence.size() - full_stop.size());
    const bool as_said = b <= e && e <= d.size() && sentence.ends_with(full_stop) &&
                         body == paragraph.substr(d.at[b], d.at[e] - d.at[b]) &&
                         (!origin.stop_in_text || (e < d.size() && d.cps[e] == U'。'));
    if (!as_said) return check(sentence);
    return reply_for(sentence, b, e, true, origin.stop_in_text);
}

CorrectionReply LocalChecker::reply_for(const std::string& sentence, std::size_t b, std::size_t e, bool closed,
                                        bool stop_in_text)
{
    const checker::DecodedText& d = last_->decoded;
    const std::string_view paragraph = last_->paragraph;
    CorrectionReply reply;
    reply.text = sentence;
    // The fragments in code points of the sentence, with their corrections.
    struct Found {
        std::size_t begin, end;
        const checker::Issue* issue;
    };
    std::vector<Found> found;
    const auto first = std::lower_bound(last_->issues.begin(), last_->issues.end(), b,
                                        [](const checker::Issue& i, std::size_t at) { return i.begin < at; });
    for (auto it = first; it != last_->issues.end() && it->begin <= e; ++it) {
        const checker::Issue& issue = *it;
        if (issue.end <= e) {
            // A full stop ending the sentence takes the appended "。" with it: 完成.。 becomes 完成。.
            const bool takes_stop = issue.ends_sentence && issue.end == e && closed && !stop_in_text;
            found.push_back({issue.begin - b, issue.end - b + (takes_stop ? 1 : 0), &issue});
        } else if (stop_in_text && issue.begin < e && issue.end == e + 1) {
            found.push_back({issue.begin - b, issue.end - b, &issue});  // reaches the sentence's own "。"
        } else if (stop_in_text && issue.begin == e) {
            // The sentence's "。" doubled: the text shows the marks that follow it.
            reply.text += paragraph.substr(d.at[e + 1], d.at[issue.end] - d.at[e + 1]);
            found.push_back({issue.begin - b, issue.end - b, &issue});
        }
    }
    if (found.empty()) {
        reply.item.correct_query = reply.text;
        return reply;
    }

    // Where a character of the sentence starts in the reply's UTF-8 text: the paragraph's bytes from b on, or
    // just past the appended "。" that ends the sentence.
    const auto utf8_at = [&](std::size_t k) -> std::size_t {
        if (stop_in_text || k <= e - b) return d.at[b + k] - d.at[b];
        return d.at[e] - d.at[b] + full_stop.size();
    };
    const CharOffsets t(reply.text);
    std::size_t done = 0;  // UTF-8 bytes of the text copied or replaced into correct_query
    for (const Found& f : found) {
        const std::size_t begin = utf8_at(f.begin);
        const std::size_t end = utf8_at(f.end);
        ErrorFragment fragment;
        fragment.begin_pos = static_cast<std::int64_t>(t.gbk_at_begin(begin));
        fragment.end_pos = static_cast<std::int64_t>(t.gbk_at_end(end));
        fragment.ori_frag = reply.text.substr(begin, end - begin);
        fragment.correct_frag = f.issue->corrected ? f.issue->replacement : fragment.ori_frag;
        fragment.rule = f.issue->rule;
        fragment.reason = f.issue->reason;
        reply.item.correct_query.append(reply.text, done, begin - done);
        reply.item.correct_query += fragment.correct_frag;
        done = end;
        reply.item.vec_fragment.push_back(std::move(fragment));
    }
    reply.item.correct_query.append(reply.text, done, std::string::npos);
    return reply;
}

}  // namespace analysis
