/*
 * Implements KeychainStore through QtKeychain. save and load each build a job on the stack that
 * names the service and key, run it to its end in a nested event loop, and turn any job error into
 * a keyring_* failure. Jobs are built with the plain-text fallback turned off.
 */
#include "platform_qt/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace platform {

namespace {

// Runs a keychain job to its end on the calling thread.
void run(QKeychain::Job& job)
{
    QEventLoop loop;
    // The signal is connected before start(), so a job that finishes at once still quits the loop,
    // and exec() does not wait forever.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

// Why a finished job failed.
Failure failure_of(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoBackendAvailable: return fail(Status::keyring_unavailable);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return fail(Status::keyring_denied);
    case QKeychain::EntryNotFound: return fail(Status::keyring_no_entry);
    case QKeychain::NotImplemented: return fail(Status::keyring_unsupported);
    // Errors not listed here keep the job's own text as the failure's detail.
    default: return fail(Status::keyring_error, job.errorString().toStdString());
    }
}

}  // namespace

KeychainStore::KeychainStore(std::string service, std::string key) : service_(std::move(service)), key_(std::move(key))
{
}

Outcome KeychainStore::save(const std::string& secret)
{
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    // The job lives on the stack, so the library must not delete it once it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key_));
    job.setTextData(QString::fromUtf8(secret.data(), static_cast<qsizetype>(secret.size())));
    run(job);
    if (job.error() != QKeychain::NoError) return failure_of(job);
    return {};
}

Result<std::string> KeychainStore::load()
{
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key_));
    run(job);
    if (job.error() != QKeychain::NoError) return failure_of(job);
    // The text goes back to UTF-8 bytes, matching the fromUtf8 in save().
    return job.textData().toUtf8().toStdString();
}

}  // namespace platform
