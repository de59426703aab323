/*
 * Implements KeychainStore on Windows with a generic credential in the Credential Manager. The
 * credential's target is the service and key joined by a slash and converted from UTF-8 to UTF-16.
 * When CredWriteW or CredReadW fails, its GetLastError code becomes a keyring_* status, and any
 * code not listed is kept in the failure's detail.
 */
#include "platform_qt/credential_store.h"

#include <windows.h>
#include <wincred.h>

#include <string>

namespace platform {

namespace {

// The credential's name in the Windows Credential Manager: "chengwenxia/secret_key" (service, then key).
std::wstring target_name(const std::string& service, const std::string& key)
{
    const std::string utf8 = service + "/" + key;
    // The first call passes no buffer and only measures how many UTF-16 units the text needs. The
    // second call then fills a string of exactly that size.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

Failure failure_of(DWORD error)
{
    switch (error) {
    case ERROR_NOT_FOUND: return fail(Status::keyring_no_entry);
    case ERROR_ACCESS_DENIED: return fail(Status::keyring_denied);
    case ERROR_NO_SUCH_LOGON_SESSION: return fail(Status::keyring_unavailable);
    case ERROR_NOT_SUPPORTED: return fail(Status::keyring_unsupported);
    default: return fail(Status::keyring_error, "Windows error " + std::to_string(error));
    }
}

}  // namespace

KeychainStore::KeychainStore(std::string service, std::string key) : service_(std::move(service)), key_(std::move(key))
{
}

Outcome KeychainStore::save(const std::string& secret)
{
    std::wstring name = target_name(service_, key_);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    // The blob holds the secret's raw bytes with no terminator. load() rebuilds the string from
    // the same byte count, so zero bytes inside the secret survive.
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    // Kept for this user, following the user's profile to other machines of the domain.
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    // A credential with the same target and type is replaced, which gives save() its replace
    // semantics.
    if (!::CredWriteW(&credential, 0)) return failure_of(::GetLastError());
    return {};
}

Result<std::string> KeychainStore::load()
{
    PCREDENTIALW credential = nullptr;
    // On success the system allocates the credential. It must be released with CredFree.
    if (!::CredReadW(target_name(service_, key_).c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return failure_of(::GetLastError());
    // The blob is copied into the string before CredFree, because the blob lives inside the freed
    // buffer.
    std::string secret(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    ::CredFree(credential);
    return secret;
}

}  // namespace platform
