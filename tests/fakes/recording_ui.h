#pragma once

#include "platform/credential_store.h"
#include "platform/ui_helpers.h"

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
    bool save(const std::string& s, std::string& error) override
    {
        if (!reachable) {
            error = "系统密钥环不可用";
            return false;
        }
        secret = s;
        return true;
    }
    std::optional<std::string> load(std::string& error) override
    {
        if (!reachable) error = "系统密钥环不可用";
        return reachable ? secret : std::nullopt;
    }
};

}  // namespace fakes
