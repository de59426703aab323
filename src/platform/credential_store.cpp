/*
 * Saves and loads one secret under the service and key given at construction, through QtKeychain
 * write and read jobs. Each job is run to its end on the calling thread by a nested event loop.
 * Any job error becomes a Chinese message from describe and a false or empty result.
 */
#include "platform/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace platform {

namespace {

// Runs a keychain job to its end on the calling thread.
void run(QKeychain::Job& job)
{
    QEventLoop loop;
    // Connected before start, so the loop's quit is already wired when the job finishes.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

std::string describe(const QKeychain::Job& job)
{
    // Both kinds of denied access share one message; other codes carry the library's own error
    // text.
    switch (job.error()) {
    case QKeychain::NoBackendAvailable: return "系统密钥环不可用（没有可用的密钥服务）";
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return "系统密钥环拒绝了访问";
    case QKeychain::EntryNotFound: return "系统密钥环中没有保存SECRET_KEY";
    case QKeychain::NotImplemented: return "这个系统不支持密钥环";
    default: return "系统密钥环出错：" + job.errorString().toStdString();
    }
}

}  // namespace

KeychainStore::KeychainStore(std::string service, std::string key) : service_(std::move(service)), key_(std::move(key))
{
}

bool KeychainStore::save(const std::string& secret, std::string& error)
{
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    // The job lives on the stack, so it must not delete itself once finished.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key_));
    job.setTextData(QString::fromUtf8(secret.data(), static_cast<qsizetype>(secret.size())));
    run(job);
    if (job.error() != QKeychain::NoError) {
        error = describe(job);
        return false;
    }
    return true;
}

std::optional<std::string> KeychainStore::load(std::string& error)
{
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key_));
    run(job);
    if (job.error() != QKeychain::NoError) {
        error = describe(job);
        return std::nullopt;
    }
    // Decoded as UTF-8, matching how save stored the text.
    return job.textData().toUtf8().toStdString();
}

}  // namespace platform
