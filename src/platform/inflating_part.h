#pragma once

#include "platform/xml_pull.h"
#include "platform/zip_reader.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// One entry of a package inflated on a worker thread, so that reading it can start before it is all there.
// The entry inflates into one buffer of its declared size: an entry that inflates to more than it declares is
// damaged and stops there. The archive must not be used by anyone else until finish() has returned.
class InflatingPart final : public XmlPull::Input {
public:
    InflatingPart(const ZipReader& zip, std::string name, std::size_t declared_size);
    ~InflatingPart() override;  // stops the worker early and waits for it
    InflatingPart(const InflatingPart&) = delete;
    InflatingPart& operator=(const InflatingPart&) = delete;

    const char* data() const override { return buffer_.get(); }
    std::size_t wait(std::size_t have, bool& complete) override;

    // Waits for the whole entry: none when it arrived whole and intact, else why not.
    PackageError finish();
    // The bytes that arrived; all of the entry once finish() returned none.
    std::string_view bytes() const { return {buffer_.get(), arrived_}; }

private:
    void run(const ZipReader& zip, const std::string& name);

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable arrived_more_;
    std::size_t arrived_ = 0;  // guarded by mutex_ while the worker runs
    bool done_ = false;
    bool cancelled_ = false;
    PackageError error_ = PackageError::none;
    std::thread worker_;
};

}  // namespace platform
