#pragma once

#include "platform_qt/credential_store.h"
#include "platform_qt/ui_helpers.h"

#include <optional>
#include <string>
#include <vector>

namespace fakes {

// A message box that was shown.
struct Shown {
    QString title;
    QStringList lines;
    std::optional<QFont> font;
    int autoclose;
};

// Records message boxes instead of showing them.
struct RecordingPresenter : platform::MessagePresenter {
    std::vector<Shown> shown;
    void show_message(const QString& t, const QStringList& l, const std::optional<QFont>& f, int a) override
    {
        shown.push_back({t, l, f, a});
    }
};

// A credential store in memory that can be made unreachable.
struct MemoryStore : platform::CredentialStore {
    std::optional<std::string> secret;
    bool reachable = true;
    platform::Outcome save(const std::string& s) override
    {
        if (!reachable) return platform::fail(platform::Status::keyring_unavailable);
        secret = s;
        return {};
    }
    platform::Result<std::string> load() override
    {
        if (!reachable) return platform::fail(platform::Status::keyring_unavailable);
        if (!secret) return platform::fail(platform::Status::keyring_no_entry);
        return *secret;
    }
};

}  // namespace fakes
