#include "platform/UsageEvents.h"

#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QThread>
#include <QUuid>

#include <exception>

namespace {

const QString kInstallIdService = QStringLiteral("com.velkmoor.Quiltra.analytics");
const QString kInstallIdAccount = QStringLiteral("install-id");

// Held for reading while an event is handed over, so that replacing the sink
// waits until no call into the old one is under way. Recursive: recording may
// nest on one thread (the keyring wait runs a local event loop).
QReadWriteLock sinkLock(QReadWriteLock::Recursive);
UsageEventSink currentSink;

// Recursive: the keyring call runs a local event loop, in which the same thread
// may record another event.
QRecursiveMutex installIdMutex;
std::optional<QString> cachedInstallId;

// A locked keyring (it did not answer in time) is not asked again in this process:
// the id made then is used until the program ends.
bool keyringLocked = false;

std::optional<QString> loadInstallId()
{
    try {
        return SecretStore::read(kInstallIdService, kInstallIdAccount);
    } catch (const std::exception&) {
        keyringLocked = SecretStore::isLocked(std::current_exception());
        return std::nullopt;
    }
}

void saveInstallId(const QString& id)
{
    if (keyringLocked)
        return;
    try {
        SecretStore::write(kInstallIdService, kInstallIdAccount, id);
    } catch (const std::exception&) {
        // Still used for this process; the next launch makes another.
    }
}

} // namespace

void setUsageEventSink(UsageEventSink newSink)
{
    QWriteLocker lock(&sinkLock);
    currentSink = std::move(newSink);
}

void trackEvent(const QString& name, const QJsonObject& properties)
{
    QReadLocker lock(&sinkLock);
    if (!currentSink)
        return;
    try {
        currentSink(name, properties);
    } catch (const std::exception&) {
        // Recording is best effort and never reaches the caller.
    }
}

void trackScreenView(const QString& screen, const std::optional<QString>& from)
{
    QJsonObject props{{QStringLiteral("screen"), screen}};
    if (from)
        props.insert(QStringLiteral("from"), *from);
    trackEvent(QStringLiteral("screen_view"), props);
}

void trackError(const QString& kind, std::optional<qint64> code,
                const std::optional<QString>& context)
{
    QJsonObject props{{QStringLiteral("kind"), kind}};
    if (code)
        props.insert(QStringLiteral("code"), *code);
    if (context)
        props.insert(QStringLiteral("context"), *context);
    trackEvent(QStringLiteral("error"), props);
}

void primeAnalyticsInstallID()
{
    {
        QMutexLocker lock(&installIdMutex);
        if (cachedInstallId)
            return;
    }
    SecretStore::readAsync(kInstallIdService, kInstallIdAccount)
        .then([](const std::optional<QString>& stored) {
            QMutexLocker lock(&installIdMutex);
            if (cachedInstallId)
                return;
            if (stored && !stored->isEmpty()) {
                cachedInstallId = stored;
                return;
            }
            cachedInstallId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            SecretStore::writeAsync(kInstallIdService, kInstallIdAccount, *cachedInstallId)
                .onFailed([] {}); // still used for this process; the next launch makes another
        })
        .onFailed([](const std::exception&) {
            QMutexLocker lock(&installIdMutex);
            if (!cachedInstallId) // the keyring refused or did not answer: this process only
                cachedInstallId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        });
}

QString analyticsInstallID()
{
    {
        QMutexLocker lock(&installIdMutex);
        if (cachedInstallId)
            return *cachedInstallId;
    }
    // The keyring may only be used on the main thread: another thread waits for it
    // there. The application asks once at start-up, so later callers find the id.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QString id;
        QMetaObject::invokeMethod(app, [&id] { id = analyticsInstallID(); },
                                  Qt::BlockingQueuedConnection);
        return id;
    }

    QMutexLocker lock(&installIdMutex);
    if (cachedInstallId)
        return *cachedInstallId;
    std::optional<QString> id = loadInstallId();
    if (cachedInstallId) // set by a nested call while the keyring was asked
        return *cachedInstallId;
    if (!id || id->isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        saveInstallId(*id);
        if (cachedInstallId)
            return *cachedInstallId;
    }
    cachedInstallId = id;
    return *id;
}
