// The settings file reader: anything either reads or is refused with a status, and whatever it reads
// the writer writes back into a file that reads the same.
#include "fuzz_check.h"
#include "settings/config_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto record = settings::decode_config(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!record) {
        FUZZ_CHECK(record.status() != platform::Status::ok);
        return 0;
    }
    const std::string again = settings::encode_config(*record);
    const auto back = settings::decode_config(again);
    FUZZ_CHECK(static_cast<bool>(back));
    FUZZ_CHECK(back->app_id == record->app_id);
    FUZZ_CHECK(back->api_key == record->api_key);
    FUZZ_CHECK(back->split_type == record->split_type);
    FUZZ_CHECK(!back->secret_key.has_value());
    return 0;
}
