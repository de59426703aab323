// Service replies and the red runs built from them. The first byte picks the shape of the input:
//  - 'R': a reply body as the service might send it (GBK bytes, possibly not GBK at all);
//  - anything else: a reply with a random text (any bytes) and random offsets, straight into the run builder.
#include "analysis/correction_client.h"
#include "analysis/report.h"
#include "analysis/text.h"
#include "fuzz_check.h"
#include "platform/gbk.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check_runs(const analysis::CorrectionReply& reply)
{
    const auto runs = analysis::sentence_runs(reply);
    // Every run is a piece of the text as it went through GBK, cut on character boundaries.
    const auto round_trip = platform::gbk_decode(platform::gbk_encode(reply.text).bytes);
    FUZZ_CHECK(round_trip.has_value());
    for (const auto& run : runs) {
        FUZZ_CHECK(analysis::is_valid_utf8(run.text));
        FUZZ_CHECK(round_trip->find(run.text) != std::string::npos);
    }
    const auto entry = analysis::entry_paragraphs(reply);
    FUZZ_CHECK(entry.size() == 4);
    (void)analysis::dump_reply(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input[0] == 'R') {
        // 'R', a status flag, the sentence sent, NUL, then the body.
        const long status = input[1] == '2' ? 200 : 400 + static_cast<unsigned char>(input[1]) % 200;
        std::string_view rest = input.substr(2);
        const auto cut = rest.find('\0');
        const std::string sent(rest.substr(0, cut));
        const std::string body(cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1));
        const auto decoded = platform::gbk_decode(body);
        if (!decoded) return 0;
        FUZZ_CHECK(analysis::is_valid_utf8(*decoded));
        const auto result = analysis::parse_ecnet_reply(*decoded, status, sent);
        if (result)
            check_runs(*result);
        else
            FUZZ_CHECK(!result.message().empty());
        return 0;
    }
    FuzzedDataProvider in(data + 1, size - 1);
    analysis::CorrectionReply reply;
    reply.text = in.ConsumeRandomLengthString(300);
    const auto count = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < count; ++i) {
        analysis::ErrorFragment f;
        // Mostly small offsets, now and then anything at all.
        f.begin_pos =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int64_t>(-4, 400) : in.ConsumeIntegral<std::int64_t>();
        f.end_pos =
            in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int64_t>(-4, 400) : in.ConsumeIntegral<std::int64_t>();
        f.ori_frag = in.ConsumeRandomLengthString(20);
        f.correct_frag = in.ConsumeRandomLengthString(20);
        reply.item.vec_fragment.push_back(std::move(f));
    }
    reply.item.correct_query = in.ConsumeRemainingBytesAsString();
    check_runs(reply);
    return 0;
}
