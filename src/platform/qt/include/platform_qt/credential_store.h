#pragma once

#include "platform/status.h"

#include <string>

namespace platform {

// Where the secret key lives: the platform's per-user credential store.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Replaces the stored secret. Fails with a keyring_* status when the store refuses or cannot be reached.
    virtual Outcome save(const std::string& secret) = 0;
    // The stored secret. Fails with keyring_no_entry when none is stored, another keyring_* status when the
    // store refuses or cannot be reached.
    virtual Result<std::string> load() = 0;
};

// The system store through QtKeychain (Secret Service on Linux), without any plain-text fallback.
// Needs a running Qt application object.
class KeychainStore final : public CredentialStore {
public:
    explicit KeychainStore(std::string service = "chengwenxia", std::string key = "secret_key");
    Outcome save(const std::string& secret) override;
    Result<std::string> load() override;

private:
    std::string service_;
    std::string key_;
};

}  // namespace platform
