#pragma once

#include <optional>
#include <string>

namespace platform {

// Where the secret key lives: the platform's per-user credential store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Replaces the stored secret; false with a reason (Chinese) when the store refuses or cannot be reached.
    virtual bool save(const std::string& secret, std::string& error) = 0;
    // The stored secret; nothing when there is none or the store cannot be reached (then error is set).
    virtual std::optional<std::string> load(std::string& error) = 0;
};

// The system store through QtKeychain (Secret Service on Linux), without any plain-text fallback.
// Needs a running Qt application object.
class KeychainStore final : public CredentialStore {
public:
    explicit KeychainStore(std::string service = "chengwenxia", std::string key = "secret_key");
    bool save(const std::string& secret, std::string& error) override;
    std::optional<std::string> load(std::string& error) override;

private:
    std::string service_;
    std::string key_;
};

}  // namespace platform
