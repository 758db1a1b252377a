#include "platform/speech/LiveModelStore.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/ServiceUrl.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace
{

const QString kDomain = QStringLiteral("LiveModelStore");
constexpr int kTimeoutMs = 30000;

QString message(int code)
{
    switch (code) {
    case LiveModelStore::NotConfigured:
        return QStringLiteral("文字起こしモデルの配信元が設定されていません。");
    case LiveModelStore::BadAddress:
        return QStringLiteral("文字起こしモデルの配信元のアドレスが正しくありません。");
    case LiveModelStore::NetworkFailed:
        return QStringLiteral("文字起こしモデルをダウンロードできませんでした。");
    case LiveModelStore::BadManifest:
        return QStringLiteral("文字起こしモデルの一覧を読み取れませんでした。");
    case LiveModelStore::Corrupt:
        return QStringLiteral("ダウンロードした文字起こしモデルが壊れています。");
    case LiveModelStore::DiskFull:
        return QStringLiteral(
            "ディスクの空き容量が足りないため、文字起こしモデルをダウンロードできません。");
    default:
        return QStringLiteral("文字起こしモデルを保存できませんでした。");
    }
}

[[noreturn]] void raise(int code)
{
    throw QuiltraError(kDomain, code, message(code));
}

// A relative path of safe components ("en-us/mdef"); anything else could leave the folder.
bool isSafeRelativePath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (!AppPaths::isSafeComponent(p))
            return false;
    }
    return !parts.isEmpty();
}

} // namespace

struct LiveModelStore::Job {
    struct Entry {
        QString path;
        qint64 size = 0;
        QByteArray sha256; // lower-case hex
    };
    QPromise<QString> promise;
    ProgressHandler onProgress;
    QUrl root; // ends with "/"
    QString target;
    QString staging;
    QList<Entry> entries;
    qsizetype next = 0;
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    bool finished = false;

    ~Job()
    {
        if (!finished) {
            promise.setException(std::make_exception_ptr(
                QuiltraError(kDomain, NetworkFailed, message(NetworkFailed))));
            promise.finish();
        }
        if (!staging.isEmpty())
            QDir(staging).removeRecursively();
    }
    void report()
    {
        if (onProgress)
            onProgress(totalBytes > 0 ? double(doneBytes) / double(totalBytes) : 1.0);
    }
};

LiveModelStore::LiveModelStore(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_freeBytes(&AppPaths::freeBytes)
{
}

LiveModelStore::~LiveModelStore() = default;

void LiveModelStore::validate(const Source& source)
{
    if (source.endpoint.isEmpty() || source.repository.isEmpty())
        raise(NotConfigured);
    if (!serviceurl::isAllowed(source.endpoint))
        raise(BadAddress);
    if (!isSafeRepository(source.repository) || !AppPaths::isSafeComponent(source.variant)
        || source.variant.startsWith(QLatin1Char('.')))
        raise(BadAddress);
}

bool LiveModelStore::isSafeRepository(const QString& repository)
{
    return repository.count(QLatin1Char('/')) == 1 && isSafeRelativePath(repository);
}

QString LiveModelStore::modelPath(const QString& downloadBase, const Source& source)
{
    return downloadBase + QStringLiteral("/models/") + source.repository + QLatin1Char('/')
        + source.variant;
}

QFuture<QString> LiveModelStore::download(
    const Source& source, const QString& downloadBase, ProgressHandler onProgress)
{
    auto job = std::make_shared<Job>();
    job->promise.start();
    QFuture<QString> future = job->promise.future();
    job->onProgress = std::move(onProgress);
    try {
        validate(source);
        QUrl root = source.endpoint;
        QString path = root.path();
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        // Each component is percent-encoded on its own so a name cannot add a path step.
        path += QString::fromLatin1(
                    QUrl::toPercentEncoding(source.repository.section(QLatin1Char('/'), 0, 0)))
            + QLatin1Char('/')
            + QString::fromLatin1(
                QUrl::toPercentEncoding(source.repository.section(QLatin1Char('/'), 1, 1)))
            + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(source.variant))
            + QLatin1Char('/');
        root.setPath(path, QUrl::TolerantMode);
        root.setQuery(QString());
        root.setFragment(QString());
        job->root = root;
        job->target = modelPath(downloadBase, source);
        const QString models = downloadBase + QStringLiteral("/models");
        if (!QDir().mkpath(models))
            raise(CannotSave);
        // Staged beside the target's tree, on the same file system, so the move is a rename.
        job->staging = models + QStringLiteral("/.download-") + AppPaths::newUuidString();
        if (!QDir().mkpath(job->staging))
            raise(CannotSave);
    } catch (const QuiltraError& e) {
        job->finished = true;
        job->promise.setException(std::make_exception_ptr(e));
        job->promise.finish();
        return future;
    }
    fetchManifest(job);
    return future;
}

void LiveModelStore::fetchManifest(const std::shared_ptr<Job>& job)
{
    QNetworkRequest request(job->root.resolved(QUrl(QStringLiteral("manifest.json"))));
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    // Read as it arrives and only up to the bound: a server cannot fill memory with it.
    auto manifest = std::make_shared<QByteArray>();
    auto tooLong = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, this, [reply, manifest, tooLong] {
        if (*tooLong)
            return;
        manifest->append(reply->read(kMaxManifestBytes + 1 - manifest->size()));
        if (manifest->size() > kMaxManifestBytes) {
            *tooLong = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, job, reply, manifest, tooLong] {
        reply->deleteLater();
        if (*tooLong)
            return fail(job, BadManifest, message(BadManifest));
        if (reply->error() != QNetworkReply::NoError)
            return fail(job, NetworkFailed, message(NetworkFailed));
        manifest->append(reply->read(kMaxManifestBytes + 1 - manifest->size()));
        if (manifest->size() > kMaxManifestBytes)
            return fail(job, BadManifest, message(BadManifest));
        const QJsonDocument doc = QJsonDocument::fromJson(*manifest);
        const QJsonValue files = doc.object().value(QStringLiteral("files"));
        if (!doc.isObject() || !files.isArray() || files.toArray().isEmpty())
            return fail(job, BadManifest, message(BadManifest));
        for (const QJsonValue& v : files.toArray()) {
            const QJsonObject o = v.toObject();
            const QJsonValue path = o.value(QStringLiteral("path")),
                             size = o.value(QStringLiteral("size")),
                             sha = o.value(QStringLiteral("sha256"));
            if (!v.isObject() || !path.isString() || !size.isDouble() || !sha.isString())
                return fail(job, BadManifest, message(BadManifest));
            // Checked as a double first: converting one beyond qint64 is undefined.
            const double bytes = size.toDouble();
            if (!(bytes >= 0 && bytes <= double(kMaxModelBytes)))
                return fail(job, BadManifest, message(BadManifest));
            Job::Entry e;
            e.path = path.toString();
            e.size = qint64(bytes);
            e.sha256 = sha.toString().toLower().toLatin1();
            if (!isSafeRelativePath(e.path) || double(e.size) != bytes || e.sha256.size() != 64
                || QByteArray::fromHex(e.sha256).toHex() != e.sha256)
                return fail(job, BadManifest, message(BadManifest));
            // Each size is within the bound, so the sum cannot overflow before this check.
            if (e.size > kMaxModelBytes - job->totalBytes)
                return fail(job, BadManifest, message(BadManifest));
            job->entries.append(e);
            job->totalBytes += e.size;
        }
        // Room for the whole model, checked before the first byte is written.
        if (job->totalBytes > m_freeBytes(job->staging))
            return fail(job, DiskFull, message(DiskFull));
        job->report();
        fetchNext(job);
    });
}

void LiveModelStore::fetchNext(const std::shared_ptr<Job>& job)
{
    if (job->next >= job->entries.size())
        return install(job);
    const Job::Entry entry = job->entries[job->next++];
    const QString local = job->staging + QLatin1Char('/') + entry.path;
    if (!QDir().mkpath(QFileInfo(local).absolutePath()))
        return fail(job, CannotSave, message(CannotSave));
    auto file = std::make_shared<QFile>(local);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(job, CannotSave, message(CannotSave));

    QStringList encoded;
    for (const QString& part : entry.path.split(QLatin1Char('/')))
        encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
    QNetworkRequest request(
        job->root.resolved(QUrl(encoded.join(QLatin1Char('/')), QUrl::StrictMode)));
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto received = std::make_shared<qint64>(0);
    auto broken = std::make_shared<int>(0);
    const qint64 before = job->doneBytes;

    connect(reply, &QIODevice::readyRead, this,
        [job, reply, file, hash, received, broken, entry, before] {
            if (*broken)
                return;
            const QByteArray chunk = reply->readAll();
            *received += chunk.size();
            if (*received > entry.size) {
                *broken = Corrupt; // more than the manifest promised
                reply->abort();
                return;
            }
            hash->addData(chunk);
            if (file->write(chunk) != chunk.size()) {
                *broken = CannotSave;
                reply->abort();
                return;
            }
            job->doneBytes = before + *received;
            job->report();
        });
    connect(reply, &QNetworkReply::finished, this,
        [this, job, reply, file, hash, received, broken, entry] {
            reply->deleteLater();
            if (*broken)
                return fail(job, *broken, message(*broken));
            if (reply->error() != QNetworkReply::NoError)
                return fail(job, NetworkFailed, message(NetworkFailed));
            const QByteArray rest = reply->readAll();
            *received += rest.size();
            hash->addData(rest);
            if (file->write(rest) != rest.size() || !file->flush())
                return fail(job, CannotSave, message(CannotSave));
            file->close();
            if (*received != entry.size || hash->result().toHex() != entry.sha256)
                return fail(job, Corrupt, message(Corrupt));
            fetchNext(job);
        });
}

void LiveModelStore::install(const std::shared_ptr<Job>& job)
{
    const QString parent = QFileInfo(job->target).absolutePath();
    if (!QDir().mkpath(parent))
        return fail(job, CannotSave, message(CannotSave));
    // An earlier copy is moved aside first and removed only after the new one is in place.
    QString old;
    if (QFileInfo::exists(job->target)) {
        old = parent + QStringLiteral("/.old-") + AppPaths::newUuidString();
        if (!QDir().rename(job->target, old))
            return fail(job, CannotSave, message(CannotSave));
    }
    if (!QDir().rename(job->staging, job->target)) {
        if (!old.isEmpty())
            QDir().rename(old, job->target);
        return fail(job, CannotSave, message(CannotSave));
    }
    job->staging.clear();
    if (!old.isEmpty())
        QDir(old).removeRecursively();
    job->finished = true;
    job->promise.addResult(job->target);
    job->promise.finish();
}

void LiveModelStore::fail(const std::shared_ptr<Job>& job, int code, const QString& text)
{
    if (job->finished)
        return;
    job->finished = true;
    QDir(job->staging).removeRecursively();
    job->staging.clear();
    job->promise.setException(std::make_exception_ptr(QuiltraError(kDomain, code, text)));
    job->promise.finish();
}
