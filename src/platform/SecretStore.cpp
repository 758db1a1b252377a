#include "platform/SecretStore.h"

#include "platform/QuiltraError.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString kDomain = QStringLiteral("SecretStore");

[[noreturn]] void fail(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: // what a missing bus or Secret Service reports
        throw QuiltraError(kDomain, SecretStore::Unavailable,
                           QStringLiteral("安全な保存場所（キーリング）を利用できません。"));
    default:
        throw QuiltraError(kDomain, SecretStore::Failed,
                           QStringLiteral("キーリングの操作に失敗しました。"));
    }
}

void runJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

std::optional<QString> SecretStore::read(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job.error());
    return job.textData();
}

void SecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setTextData(secret);
    runJob(job);
    if (job.error() != QKeychain::NoError)
        fail(job.error());
}

void SecretStore::remove(const QString& service, const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    runJob(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job.error());
}
