#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Fetches a live speech model from a model repository into the local model cache.
// The repository serves "<endpoint>/<owner>/<name>/<variant>/manifest.json", listing
// every file with its size and SHA-256; each file is checked before the model is
// moved into place with one rename, so a half or wrong download never counts as a
// model. Lives on the main thread; the network work runs on its event loop.
class LiveModelStore final : public QObject
{
    Q_OBJECT
public:
    enum Code {
        NotConfigured = 1,
        BadAddress = 2,
        NetworkFailed = 3,
        BadManifest = 4,
        Corrupt = 5,
        CannotSave = 6,
        DiskFull = 7
    };
    // The manifest is read only up to this size, and a model may not be larger.
    static constexpr qint64 kMaxManifestBytes = 1 << 20;
    static constexpr qint64 kMaxModelBytes = qint64(16) << 30;

    struct Source {
        QUrl endpoint; // https, or http on a loopback address
        QString repository; // "owner/name"
        QString variant; // one folder name
    };
    using ProgressHandler = std::function<void(double)>;

    explicit LiveModelStore(QObject* parent = nullptr);
    ~LiveModelStore() override;

    // Throws QuiltraError (domain "LiveModelStore") when the source cannot be used.
    static void validate(const Source& source);
    // True for "owner/name" made of two safe folder names.
    static bool isSafeRepository(const QString& repository);
    // downloadBase + "models" + repository + variant.
    static QString modelPath(const QString& downloadBase, const Source& source);

    // Downloads the model into modelPath(downloadBase, source) and gives that folder.
    // onProgress gets the fraction of bytes received, on this object's thread. Fails
    // with QuiltraError; nothing is left in place then and an earlier copy is kept.
    QFuture<QString> download(
        const Source& source, const QString& downloadBase, ProgressHandler onProgress);

    // Tests stand in for the free space of a folder (AppPaths::freeBytes by default).
    void setFreeBytes(std::function<qint64(const QString& folder)> probe)
    {
        m_freeBytes = std::move(probe);
    }

private:
    struct Job;
    void fetchManifest(const std::shared_ptr<Job>& job);
    void fetchNext(const std::shared_ptr<Job>& job);
    void install(const std::shared_ptr<Job>& job);
    void fail(const std::shared_ptr<Job>& job, int code, const QString& message);

    QNetworkAccessManager* m_network = nullptr;
    std::function<qint64(const QString&)> m_freeBytes;
};
