// The live speech model of TranscriptionService: cache, bundled copy, download and the
// single shared load.
#include "transcription/TranscriptionService.h"

#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/speech/LiveModelStore.h"
#include "platform/speech/LiveSpeechEngine.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrentRun>

#include <mutex>

namespace
{

const QString kFolderKey = QStringLiteral("TranscriptionService.resolvedLiveModelFolder");
const QString kEndpointKey = QStringLiteral("liveModelEndpoint");
const QString kRepositoryKey = QStringLiteral("liveModelRepository");
const QString kDefaultRepository = QStringLiteral("velkmoor/live-speech-models");
// The model's folder name in the cache and in the repository; the installed system
// model of the same name stands for the copy shipped with the program.
const QString kModelName = QStringLiteral("en-us");

const QString kChecking = QStringLiteral("文字起こしモデルを確認中…");
const QString kDownloading = QStringLiteral("文字起こしモデルをダウンロード中…");
const QString kLoading = QStringLiteral("文字起こしモデルを読み込み中…");

using EnginePtr = std::shared_ptr<LiveSpeechEngine>;

bool copyRecursively(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    if (info.isDir()) {
        if (!QDir().mkpath(target))
            return false;
        const QStringList names
            = QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : names) {
            if (!copyRecursively(
                    source + QLatin1Char('/') + name, target + QLatin1Char('/') + name))
                return false;
        }
        return true;
    }
    return QFile::copy(source, target);
}

// Where the model comes from: settings, with the default repository.
LiveModelStore::Source liveModelSource(const Defaults* defaults)
{
    LiveModelStore::Source source;
    source.variant = kModelName;
    source.repository = kDefaultRepository;
    if (defaults) {
        source.endpoint = QUrl(defaults->stringValue(kEndpointKey, QString()), QUrl::StrictMode);
        source.repository = defaults->stringValue(kRepositoryKey, kDefaultRepository);
    }
    return source;
}

} // namespace

// The one load every caller shares. When the service goes away before the load ends,
// the waiting callers get a cancellation error instead of waiting forever.
struct TranscriptionService::LiveLoad {
    QPromise<EnginePtr> promise;
    bool done = false;

    ~LiveLoad()
    {
        if (!done)
            fail(std::make_exception_ptr(QuiltraError(QStringLiteral("TranscriptionService"), 99,
                QStringLiteral("文字起こしモデルの読み込みが中止されました。"))));
    }
    void succeed(const EnginePtr& engine)
    {
        if (done)
            return;
        done = true;
        promise.addResult(engine);
        promise.finish();
    }
    void fail(std::exception_ptr error)
    {
        if (done)
            return;
        done = true;
        promise.setException(error);
        promise.finish();
    }
};

TranscriptionService::TranscriptionService(Defaults& defaults, QObject* parent)
    : TranscriptionService(parent)
{
    m_defaults = &defaults;
    m_endpoint = new SpeechEndpoint(defaults, this);
    if (const auto path = defaults.stringValue(kFolderKey))
        m_resolvedLiveModelFolder = *path;
}

std::optional<QString> TranscriptionService::resolvedLiveModelFolder() const
{
    std::lock_guard lock(m_liveMutex);
    return m_resolvedLiveModelFolder;
}

void TranscriptionService::saveResolvedLiveModelFolder()
{
    if (!m_defaults)
        return;
    const auto folder = resolvedLiveModelFolder();
    if (folder)
        m_defaults->setString(kFolderKey, *folder);
    else
        m_defaults->remove(kFolderKey);
}

void TranscriptionService::setLiveModelStatus(const QString& status)
{
    if (m_liveModelStatus == status)
        return;
    m_liveModelStatus = status;
    Q_EMIT liveModelStatusChanged();
}

void TranscriptionService::setLiveModelProgress(std::optional<double> progress)
{
    if (m_liveModelProgress == progress)
        return;
    m_liveModelProgress = progress;
    Q_EMIT liveModelProgressChanged();
}

QString TranscriptionService::makeDownloadBase(const QString& dataFolder)
{
    const QString base = dataFolder + QStringLiteral("/huggingface");
    QDir().mkpath(base);
    // Backup tools skip folders carrying this tag (the cache can be fetched again).
    QFile tag(base + QStringLiteral("/CACHEDIR.TAG"));
    if (!tag.exists() && tag.open(QIODevice::WriteOnly))
        tag.write("Signature: 8a477f597d28d172789f06886806bc55\n"
                  "# Speech models of Orvanta Studio; they can be downloaded again.\n");
    return base;
}

QString TranscriptionService::whisperDownloadBase()
{
    static const QString base = makeDownloadBase(AppPaths::applicationDataFolder());
    return base;
}

std::optional<QString> TranscriptionService::whisperModelFolder(
    const QString& name, const QString& downloadBase)
{
    const QString target = downloadBase + QStringLiteral("/models/") + name;
    if (QFileInfo::exists(target))
        return target;
    const QString source
        = SpeechRecognizer::installedModelFolder(name.section(QLatin1Char('/'), -1));
    if (source.isEmpty())
        return std::nullopt;
    // Copied beside the target first, so an interrupted copy never looks like a model.
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        return std::nullopt;
    const QString staging = parent + QStringLiteral("/.copy-") + AppPaths::newUuidString();
    if (!copyRecursively(source, staging) || !QDir().rename(staging, target)) {
        QDir(staging).removeRecursively();
        return std::nullopt;
    }
    return target;
}

QFuture<std::shared_ptr<LiveSpeechEngine>> TranscriptionService::loadLiveModel()
{
    std::lock_guard lock(m_liveMutex);
    if (m_liveEngineTask)
        return *m_liveEngineTask;
    auto load = std::make_shared<LiveLoad>();
    load->promise.start();
    m_liveEngineTask = load->promise.future();
    QMetaObject::invokeMethod(
        this, [this, load] { prepareLiveModel(load); }, Qt::QueuedConnection);
    return *m_liveEngineTask;
}

void TranscriptionService::unloadModels()
{
    std::lock_guard lock(m_liveMutex);
    m_liveEngine.reset();
    m_liveEngineTask.reset();
}

void TranscriptionService::prepareLiveModel(const std::shared_ptr<LiveLoad>& load)
{
    EnginePtr engine;
    bool known = false;
    {
        std::lock_guard lock(m_liveMutex);
        engine = m_liveEngine;
        known = m_resolvedLiveModelFolder.has_value();
    }
    if (engine)
        return load->succeed(engine);
    if (known)
        return continueLiveLoad(load);

    // No folder yet: the cache, else the bundled copy, may already hold the model.
    const QString repository = liveModelSource(m_defaults).repository;
    if (!LiveModelStore::isSafeRepository(repository))
        return continueLiveLoad(load); // the download refuses it with a clear message
    const QString name = repository + QLatin1Char('/') + kModelName;
    QtConcurrent::run([name] {
        return whisperModelFolder(name, whisperDownloadBase());
    }).then(this, [this, load](std::optional<QString> folder) {
        if (folder) {
            {
                std::lock_guard lock(m_liveMutex);
                m_resolvedLiveModelFolder = *folder;
            }
            saveResolvedLiveModelFolder();
        }
        continueLiveLoad(load);
    });
}

void TranscriptionService::continueLiveLoad(const std::shared_ptr<LiveLoad>& load)
{
    const auto folder = resolvedLiveModelFolder();
    if (folder && QFileInfo::exists(*folder)) {
        setLiveModelStatus(kLoading);
        setLiveModelProgress(std::nullopt);
        return createLiveEngine(load, *folder);
    }
    setLiveModelStatus(kChecking);
    setLiveModelProgress(std::nullopt);
    if (!m_modelStore)
        m_modelStore = new LiveModelStore(this);
    QPointer<TranscriptionService> self(this);
    m_modelStore
        ->download(liveModelSource(m_defaults), whisperDownloadBase(),
            [self](double fraction) {
                if (!self)
                    return;
                self->setLiveModelStatus(kDownloading);
                self->setLiveModelProgress(fraction);
            })
        .then(this, [this, load](QFuture<QString> done) {
            QString folder;
            try {
                folder = done.result();
            } catch (...) {
                return load->fail(std::current_exception());
            }
            {
                std::lock_guard lock(m_liveMutex);
                m_resolvedLiveModelFolder = folder;
            }
            saveResolvedLiveModelFolder();
            setLiveModelStatus(kLoading);
            setLiveModelProgress(std::nullopt);
            createLiveEngine(load, folder);
        });
}

void TranscriptionService::createLiveEngine(
    const std::shared_ptr<LiveLoad>& load, const QString& folder)
{
    QtConcurrent::run([folder] {
        return std::make_shared<LiveSpeechEngine>(folder);
    }).then(this, [this, load](QFuture<EnginePtr> done) {
        EnginePtr engine;
        try {
            engine = done.result();
        } catch (...) {
            return load->fail(std::current_exception());
        }
        {
            std::lock_guard lock(m_liveMutex);
            m_liveEngine = engine;
        }
        setLiveModelStatus(QString());
        setLiveModelProgress(std::nullopt);
        load->succeed(engine);
    });
}
