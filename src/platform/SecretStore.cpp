#include "platform/SecretStore.h"

#include "platform/QuiltraError.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

const QString kDomain = QStringLiteral("SecretStore");

QuiltraError lockedError()
{
    return QuiltraError(kDomain, SecretStore::Locked,
        QStringLiteral("キーリングがロックされています。キーリングのロックを解除してから、もう一度"
                       "お試しください。"));
}

QuiltraError errorFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::AccessDenied: // what a locked keyring reports
        return lockedError();
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: // what a missing bus or Secret Service reports
        return QuiltraError(kDomain, SecretStore::Unavailable,
            QStringLiteral("安全な保存場所（キーリング）を利用できません。"));
    default:
        return QuiltraError(
            kDomain, SecretStore::Failed, QStringLiteral("キーリングの操作に失敗しました。"));
    }
}

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

// Starts the job; the future gets its outcome, or fails with the locked error when
// the keyring has not answered in time. The job deletes itself when it ends, also
// after the time-out, so a late answer touches nothing freed.
QFuture<Outcome> startJob(QKeychain::Job* job)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    auto settled = std::make_shared<bool>(false);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, settled](QKeychain::Job* j) {
        if (*settled)
            return;
        *settled = true;
        Outcome outcome;
        outcome.error = j->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome.text = read->textData();
        promise->addResult(outcome);
        promise->finish();
    });
    QTimer::singleShot(SecretStore::kTimeoutMs, job, [promise, settled] {
        if (*settled)
            return;
        *settled = true;
        promise->setException(std::make_exception_ptr(lockedError()));
        promise->finish();
    });
    job->start();
    return promise->future();
}

// Waits for the future with a local event loop (the job's own time-out ends it).
template <typename T> void wait(const QFuture<T>& future)
{
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::optional<QString> readResult(const Outcome& outcome)
{
    if (outcome.error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw errorFor(outcome.error);
    return outcome.text;
}

void writeResult(const Outcome& outcome)
{
    if (outcome.error != QKeychain::NoError)
        throw errorFor(outcome.error);
}

QFuture<Outcome> startRead(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return startJob(job);
}

QFuture<Outcome> startWrite(const QString& service, const QString& account, const QString& secret)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    return startJob(job);
}

} // namespace

std::optional<QString> SecretStore::read(const QString& service, const QString& account)
{
    QFuture<Outcome> f = startRead(service, account);
    wait(f);
    return readResult(f.result());
}

void SecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    QFuture<Outcome> f = startWrite(service, account, secret);
    wait(f);
    writeResult(f.result());
}

void SecretStore::remove(const QString& service, const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    QFuture<Outcome> f = startJob(job);
    wait(f);
    const Outcome outcome = f.result();
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw errorFor(outcome.error);
}

QFuture<std::optional<QString>> SecretStore::readAsync(
    const QString& service, const QString& account)
{
    return startRead(service, account).then([](const Outcome& outcome) {
        return readResult(outcome);
    });
}

QFuture<void> SecretStore::writeAsync(
    const QString& service, const QString& account, const QString& secret)
{
    return startWrite(service, account, secret).then([](const Outcome& outcome) {
        writeResult(outcome);
    });
}

bool SecretStore::isLocked(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuiltraError& e) {
        return e.domain() == kDomain && e.code() == Locked;
    } catch (...) {
    }
    return false;
}
