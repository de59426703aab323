#include "platform/inflating_part.h"

#include <cstring>
#include <system_error>

namespace platform {

InflatingPart::InflatingPart(const ZipReader& zip, std::string name, std::size_t declared_size)
    // Uninitialised on purpose: the pages are only touched as the entry fills them.
    : buffer_(new char[declared_size + 1]), capacity_(declared_size)
{
    try {
        worker_ = std::thread([this, &zip, name] { run(zip, name); });
    } catch (const std::system_error&) {
        run(zip, name);  // no thread to be had: inflate it all now, and reading simply finds it complete
    }
}

InflatingPart::~InflatingPart()
{
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    if (worker_.joinable()) worker_.join();
}

void InflatingPart::run(const ZipReader& zip, const std::string& name)
{
    std::size_t filled = 0;
    const auto sink = [&](std::string_view piece) {
        if (piece.size() > capacity_ - filled) return PackageError::not_zip;  // more than the entry declares
        // Bytes past `arrived_` belong to this thread alone until they are published under the lock.
        std::memcpy(buffer_.get() + filled, piece.data(), piece.size());
        filled += piece.size();
        const std::lock_guard lock(mutex_);
        arrived_ = filled;
        arrived_more_.notify_all();
        return cancelled_ ? PackageError::not_zip : PackageError::none;
    };
    PackageError error = PackageError::none;
    zip.stream(name, error, max_part_size, sink);
    const std::lock_guard lock(mutex_);
    error_ = error;
    done_ = true;
    arrived_more_.notify_all();
}

std::size_t InflatingPart::wait(std::size_t have, bool& complete)
{
    std::unique_lock lock(mutex_);
    arrived_more_.wait(lock, [&] { return arrived_ > have || done_; });
    // A damaged entry ends here too; finish() tells why.
    complete = done_;
    return arrived_;
}

PackageError InflatingPart::finish()
{
    if (worker_.joinable()) worker_.join();
    return error_;
}

}  // namespace platform
