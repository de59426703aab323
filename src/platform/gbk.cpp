#include "platform/gbk.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>

namespace platform {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// One converter per thread, set to stop on anything it cannot map so failures are seen, not papered over.
UConverter* converter()
{
    thread_local std::unique_ptr<UConverter, ConverterCloser> conv = [] {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open("GBK", &status);
        if (U_FAILURE(status)) return std::unique_ptr<UConverter, ConverterCloser>();
        ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return std::unique_ptr<UConverter, ConverterCloser>(c);
    }();
    return conv.get();
}

bool utf8_to_utf16(std::string_view utf8, std::u16string& out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    out.resize(utf8.size() + 1);
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(len));
    return true;
}

// Encodes one character (one or two UTF-16 units); false when GBK has no mapping for it. ICU's "GBK" is
// Windows code page 936, which adds one single byte to GBK: 0x80 for €. GBK itself has no single byte past
// ASCII, and the service refuses that one, so € counts as a character GBK lacks.
bool encode_one(UConverter* c, const UChar* src, int32_t n, std::string& out)
{
    char buf[16];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(c);
    const int32_t got = ucnv_fromUChars(c, buf, sizeof buf, src, n, &status);
    if (U_FAILURE(status) || got <= 0) return false;
    if (got == 1 && static_cast<unsigned char>(buf[0]) >= 0x80) return false;
    out.append(buf, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

GbkText gbk_encode(std::string_view utf8)
{
    GbkText result;
    std::u16string u16;
    UConverter* c = converter();
    if (!c || !utf8_to_utf16(utf8, u16)) {
        result.bytes = std::string(utf8.size(), '?');
        for (std::size_t i = 0; i <= utf8.size(); ++i) result.starts.push_back(i);
        result.substituted = utf8.size();
        return result;
    }
    result.bytes.reserve(u16.size() * 2);
    result.starts.reserve(u16.size() + 1);
    for (std::size_t i = 0; i < u16.size();) {
        const int32_t n = (U16_IS_LEAD(u16[i]) && i + 1 < u16.size() && U16_IS_TRAIL(u16[i + 1])) ? 2 : 1;
        result.starts.push_back(result.bytes.size());
        const auto* src = reinterpret_cast<const UChar*>(u16.data() + i);
        // U+FFFD (from invalid input) has no GBK form either; it is substituted like any other.
        if (!encode_one(c, src, n, result.bytes)) {
            result.bytes += '?';
            ++result.substituted;
        }
        i += static_cast<std::size_t>(n);
    }
    result.starts.push_back(result.bytes.size());
    return result;
}

std::optional<std::string> gbk_decode(std::string_view gbk)
{
    UConverter* c = converter();
    if (!c) return std::nullopt;
    if (gbk.empty()) return std::string();
    std::u16string u16(gbk.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(c);
    const int32_t len = ucnv_toUChars(c, reinterpret_cast<UChar*>(u16.data()), static_cast<int32_t>(u16.size()),
                                      gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(len) * 3 + 1, '\0');
    int32_t out_len = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, reinterpret_cast<const UChar*>(u16.data()), len,
                &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(out_len));
    return out;
}

}  // namespace platform
