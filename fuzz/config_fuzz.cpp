// The settings file reader: anything either reads or is refused with a reason, and whatever it reads
// the writer writes back into a file that reads the same.
#include "frontend/config_file.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const auto record = frontend::decode_config(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!record) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const std::string again = frontend::encode_config(*record);
    std::string error2;
    const auto back = frontend::decode_config(again, error2);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->app_id == record->app_id);
    FUZZ_CHECK(back->api_key == record->api_key);
    FUZZ_CHECK(back->split_type == record->split_type);
    FUZZ_CHECK(!back->secret_key.has_value());
    return 0;
}
