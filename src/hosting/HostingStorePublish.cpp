// Publishing one exported episode: size check, audio upload with progress, the
// transcript when it has cues, the episode record, the usage event and a refresh.
#include "hosting/HostingStore.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIUploads.h"

#include "platform/AppPaths.h"
#include "platform/FutureSteps.h"
#include "platform/ServiceErrors.h"
#include "platform/UsageEvents.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QUuid>

#include <cmath>

using namespace futuresteps;

namespace
{

constexpr qint64 kMegabyte = 1048576;

double roundToTenth(double value)
{
    return std::round(value * 10.0) / 10.0; // halves away from zero
}

AppError tooLargeError(qint64 size, const QString& contentType)
{
    AppError e;
    e.category = AppError::Category::Validation;
    e.title = QStringLiteral("このファイルは大きすぎて公開できません");
    e.cause = QStringLiteral("公開できるのは 1 話 500MB までです(このファイルは %1MB)。")
                  .arg(size / kMegabyte);
    e.nextStep = contentType == QLatin1String("audio/wav")
        ? QStringLiteral(
            "WAV は無圧縮でサイズが大きくなります。ツールの「番組として公開…」を使うと、"
            "配信向けの M4A で書き出して公開できます。")
        : QStringLiteral("エピソードを分けて公開するか、不要な部分を削除して短くしてください。");
    return e;
}

AppError sessionExpiredError()
{
    AppError e;
    e.category = AppError::Category::Auth;
    e.title = QStringLiteral("サインインの有効期限が切れました");
    e.cause = QStringLiteral("安全のため、サインインは 90 日で切れます。");
    e.nextStep = QStringLiteral("下のボタンからサインインし直すと、このまま公開を続けられます。");
    return e;
}

} // namespace

struct HostingStore::PublishRun {
    std::shared_ptr<QPromise<void>> promise;
    QString token;
    QString audioFilePath;
    RemoteShowSummary show;
    QString title;
    QString notes;
    double durationSec = 0.0;
    QList<HostingChapter> chapters;
    std::optional<QString> transcriptVTT;
    qint64 size = 0;
    QString contentType;
    QString audioURL;
    std::optional<QString> transcriptURL;
    // Progress that reaches the main thread after this flag is set is dropped.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
};

QFuture<void> HostingStore::publish(const QString& audioFilePath, const RemoteShowSummary& show,
    const QString& title, const QString& notes, double durationSec,
    const QList<HostingChapter>& chapters, const std::optional<QString>& transcriptVTT)
{
    if (!m_sessionToken)
        return ready();
    setBusy(true);
    setPublishedFeedURL(std::nullopt);

    auto run = std::make_shared<PublishRun>();
    run->promise = startPromise<void>();
    run->token = *m_sessionToken;
    run->audioFilePath = audioFilePath;
    run->show = show;
    run->title = title;
    run->notes = notes;
    run->durationSec = durationSec;
    run->chapters = chapters;
    run->transcriptVTT = transcriptVTT;

    const QFileInfo info(audioFilePath);
    run->size = info.isFile() ? info.size() : 0;
    run->contentType = info.suffix().toLower() == QLatin1String("wav")
        ? QStringLiteral("audio/wav")
        : QStringLiteral("audio/mp4");
    if (run->size > kMaxAudioBytes) {
        setLastError(tooLargeError(run->size, run->contentType));
        finishPublish(run);
        return run->promise->future();
    }

    setStatusText(QStringLiteral("音声をアップロード中…"));
    setUploadProgress(0.0);
    const QString pathname
        = QStringLiteral("audio/") + AppPaths::newUuidString() + QLatin1Char('.') + info.suffix();
    QPointer<HostingStore> self(this);
    auto onProgress = [self, ended = run->ended](double fraction) {
        if (self && !*ended)
            self->setUploadProgress(fraction);
    };
    whenDone(this,
        HostingAPI::uploadBlob(run->token, audioFilePath, run->contentType, pathname, onProgress),
        [this, run](QFuture<QString> done) {
            if (std::exception_ptr error = failureOf(done))
                return publishFailed(run, error);
            run->audioURL = done.result();
            publishTranscript(run);
        });
    return run->promise->future();
}

void HostingStore::publishTranscript(std::shared_ptr<PublishRun> run)
{
    if (!run->transcriptVTT || !run->transcriptVTT->contains(QLatin1String("-->")))
        return publishRecord(run);
    setStatusText(QStringLiteral("文字起こしをアップロード中…"));
    QString path;
    try {
        path = AppPaths::tempFile(QString(), QStringLiteral(".vtt"));
    } catch (...) {
        return publishRecord(run); // no private folder: publish without a transcript
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(run->transcriptVTT->toUtf8());
    file.close();
    whenDone(this, HostingAPI::uploadTranscript(run->token, path),
        [this, run, path](QFuture<QString> done) {
            QFile::remove(path);
            if (!failureOf(done))
                run->transcriptURL = done.result();
            publishRecord(run);
        });
}

void HostingStore::publishRecord(std::shared_ptr<PublishRun> run)
{
    setStatusText(QStringLiteral("エピソードを公開中…"));
    QJsonArray chapters;
    for (const HostingChapter& chapter : run->chapters)
        chapters.append(chapter.toJson());
    QJsonObject record { { QStringLiteral("title"), run->title },
        { QStringLiteral("notes"), run->notes }, { QStringLiteral("audioURL"), run->audioURL },
        { QStringLiteral("bytes"), qMax<qint64>(1, run->size) },
        { QStringLiteral("durationSec"), run->durationSec },
        { QStringLiteral("mimeType"), run->contentType },
        { QStringLiteral("chapters"), chapters } };
    if (run->transcriptURL)
        record.insert(QStringLiteral("transcriptURL"), *run->transcriptURL);
    const QString path = QStringLiteral("shows/") + HostingAPI::encodeSegment(run->show.slug)
        + QStringLiteral("/episodes");
    whenDone(this, HostingAPI::request(path, "POST", run->token, record),
        [this, run](QFuture<QByteArray> done) {
            if (std::exception_ptr error = failureOf(done))
                return publishFailed(run, error);
            setStatusText(QString());
            setPublishedFeedURL(run->show.feedURL);
            trackEvent(QStringLiteral("publish_complete"),
                { { QStringLiteral("chapter_count"), run->chapters.size() },
                    { QStringLiteral("has_transcript"), run->transcriptURL.has_value() },
                    { QStringLiteral("duration_s"), roundToTenth(run->durationSec) },
                    { QStringLiteral("mb"), roundToTenth(double(run->size) / kMegabyte) } });
            whenDone(this, refreshShows(), [this, run](QFuture<void>) { finishPublish(run); });
        });
}

void HostingStore::publishFailed(std::shared_ptr<PublishRun> run, std::exception_ptr error)
{
    setStatusText(QString());
    if (isExpiredSession(error)) {
        signOut();
        setLastError(sessionExpiredError());
        trackError(QStringLiteral("publish"), 401, QStringLiteral("hosting"));
    } else {
        fail(error, QStringLiteral("処理に失敗しました"));
        trackError(QStringLiteral("publish"), std::nullopt, QStringLiteral("hosting"));
    }
    finishPublish(run);
}

void HostingStore::finishPublish(std::shared_ptr<PublishRun> run)
{
    *run->ended = true;
    setBusy(false);
    setUploadProgress(std::nullopt);
    run->promise->finish();
}
