/*
 * Runs the slow audio work of a document on worker threads and brings the results back into the
 * project. The asynchronous functions copy what the worker needs, compute in QtConcurrent::run and
 * then change the document in continuations bound to it, which run in its thread. Errors, early
 * ones included, arrive through the returned future. New audio goes to a temporary file that lives
 * until the document has stored it. Denoising swaps file names in the track and remembers the
 * original, which is what revertDenoise puts back.
 */
#include "audio/DocumentAudioOps.h"

#include "audio/AudioConversion.h"
#include "audio/Denoiser.h"
#include "model/PodProject.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

namespace documentaudio
{

namespace
{

const QString kNoTracks = QStringLiteral("音声トラックがありません。");
const QString kSaveFirst = QStringLiteral("先にプロジェクトを保存してください(Ctrl+S)。");

// Returns a future that has already finished with the error, so a caller handles a refused start
// like a later failure.
template <typename T> QFuture<T> failed(const QuiltraError& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

// The preferred name comes from a file's or a preset's name: a long one would make a
// name the file system refuses (255 bytes), so the part before the extension is cut,
// leaving room for the "-<n>" the document adds to a taken name.
QString fittingFileName(QString name)
{
    // The limit of 249 counts encoded bytes, not characters: a kana takes three in UTF-8, so 100
    // of them plus ".wav" make 304 bytes and the part before the extension is limited to 245.
    constexpr qsizetype kMaxBytes = 255 - 6;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    if (QFile::encodeName(name).size() <= kMaxBytes)
        return name;
    // A dot in first place does not start an extension; such a name is cut as a whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return AppPaths::cutToBytes(
               dot > 0 ? name.left(dot) : name, kMaxBytes - QFile::encodeName(extension).size())
        + extension;
}

// documentPath/Audio/name when both are usable and the file exists.
std::optional<QString> existingAudioFile(const QString& documentPath, const QString& name)
{
    if (documentPath.isEmpty())
        return std::nullopt;
    const auto path = AppPaths::childPath(documentPath + QStringLiteral("/Audio"), name);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

// Removes the temporary output whichever way the operation ends.
struct TemporaryFile {
    // Must not be copied, since each copy would remove the file when destroyed. The operations
    // share one through a shared_ptr held by their lambdas.
    explicit TemporaryFile(QString path)
        : path(std::move(path))
    {
    }
    ~TemporaryFile() { QFile::remove(path); }
    QString path;
};

} // namespace

// The first track's own count wins over the number of mixer strips; 0 means that neither is known.
int levelChannelCount(const QuiltraDocument& document)
{
    const PodProject& p = document.project();
    if (!p.tracks.isEmpty() && p.tracks.first().channelCount)
        return *p.tracks.first().channelCount;
    if (p.mixerStrips)
        return int(p.mixerStrips->size());
    return 0;
}

int applyChannelGains(QuiltraDocument& document, int channelCount,
    const QList<ChannelLeveler::ChannelLevel>& levels, QUndoStack* undoStack)
{
    // The larger count asks for a strip for every measured channel. The snapshot is taken after
    // the strips are added, so it already contains them and serves as the state before the trims
    // change.
    const int count = std::max(channelCount, int(levels.size()));
    document.updateProject(nullptr, [count](PodProject& p) { p.ensureMixerStrips(count); });
    const PodProject before = document.project();

    // Index i stands for the same channel in the strips, excluded, levels and gains, so muted
    // strips are listed in place, not left out.
    QList<bool> excluded;
    for (const ChannelStrip& s : before.mixerStrips.value_or(QList<ChannelStrip>()))
        excluded.append(s.isMuted);
    const auto gains = ChannelLeveler::gains(levels, excluded, std::nullopt, true, 0.35, 2.0);

    int changed = 0;
    document.updateProject(nullptr, [&](PodProject& p) {
        if (!p.mixerStrips)
            return;
        for (qsizetype i = 0; i < p.mixerStrips->size() && i < gains.size(); ++i) {
            if (!gains[i])
                continue;
            ChannelStrip& strip = (*p.mixerStrips)[i];
            // The new trim is stored in either case, but a tiny difference is not counted: going
            // from 1.0 to 1.0005 does not add to the result.
            if (std::abs(strip.trim - *gains[i]) > 0.001)
                ++changed;
            strip.trim = *gains[i];
        }
    });
    if (undoStack)
        document.registerUndoStep(undoStack, before);
    return changed;
}

QFuture<int> autoLevelChannels(
    QuiltraDocument& document, const QString& documentPath, QUndoStack* undoStack)
{
    const PodProject& p = document.project();
    if (p.tracks.isEmpty())
        return failed<int>(QuiltraError(40, kNoTracks));
    const auto file = existingAudioFile(documentPath, p.tracks.first().fileName);
    if (!file)
        return failed<int>(QuiltraError(41, kSaveFirst));
    const int channelCount = levelChannelCount(document);
    QPointer<QuiltraDocument> doc(&document);
    // If the stack is deleted while the worker runs, this becomes null and the trims are applied
    // without an undo step.
    QPointer<QUndoStack> undo(undoStack);
    return QtConcurrent::run([path = *file] { return ChannelLeveler::measure(path); })
        .then(&document,
            [doc, undo, channelCount](const QList<ChannelLeveler::ChannelLevel>& levels) {
                // Thrown inside the continuation, this becomes the exception of the returned
                // future.
                if (levels.isEmpty())
                    throw QuiltraError(42, QStringLiteral("音声を解析できませんでした。"));
                return applyChannelGains(*doc, channelCount, levels, undo.data());
            });
}

QFuture<void> denoiseTracks(QuiltraDocument& document,
    const std::optional<QList<double>>& channelAmounts,
    const std::optional<QList<float>>& voiceWeights, const QString& documentPath,
    QUndoStack* undoStack, std::function<void(double)> progress, double strength)
{
    const PodProject& p = document.project();
    if (p.tracks.isEmpty())
        return failed<void>(QuiltraError(30, kNoTracks));
    const Track& track = p.tracks.first();
    // Starts from the original even when the track is already denoised, so repeated runs do not
    // pile up.
    const QString sourceName = track.denoisedFromFileName.value_or(track.fileName);
    const auto source = existingAudioFile(documentPath, sourceName);
    if (!source)
        return failed<void>(QuiltraError(31, kSaveFirst));

    QList<denoiser::NoiseRange> ranges;
    for (const TranscriptBlock& b : p.blocks)
        if (b.kind == BlockKind::Silence)
            ranges.append({ b.start, b.end });
    // The track is found again by id afterwards, because the list may change while the worker
    // runs.
    const QString trackId = track.id;
    const QString preferred
        = QFileInfo(sourceName).completeBaseName() + QStringLiteral("-denoised.wav");
    auto temp = std::make_shared<TemporaryFile>(
        AppPaths::tempFile(QStringLiteral("denoise-"), QStringLiteral(".wav")));
    // Without voice weights nothing is protected. With them, a bin of weight 1 at strength 0.5
    // keeps at least 73 % of its magnitude.
    const double protection = voiceWeights ? 0.7 : 0.0;
    QPointer<QuiltraDocument> doc(&document);
    QPointer<QUndoStack> undo(undoStack);

    // progress is called in the worker thread. The steps after it run only if denoising succeeds,
    // and unwrap makes the last one wait for the stored name.
    return QtConcurrent::run([=, path = *source] {
        denoiseFile(
            path, temp->path, ranges, channelAmounts, voiceWeights, progress, strength, protection);
    })
        .then(&document, [=] { return doc->addAudioFile(temp->path, preferred, documentPath); })
        .unwrap()
        .then(&document, [=](const QString& storedName) {
            (void)temp; // held until the copy is stored
            doc->updateProject(undo.data(), [&](PodProject& project) {
                for (Track& t : project.tracks) {
                    if (t.id != trackId)
                        continue;
                    // Set on the first run only: a later run would otherwise record an already
                    // denoised file as the original.
                    if (!t.denoisedFromFileName)
                        t.denoisedFromFileName = t.fileName;
                    t.fileName = storedName;
                    break;
                }
            });
        });
}

void revertDenoise(QuiltraDocument& document, QUndoStack* undoStack)
{
    const PodProject& p = document.project();
    if (p.tracks.isEmpty() || !p.tracks.first().denoisedFromFileName)
        return;
    // The id and name are copied first, so the update does not read them from the project it is
    // editing.
    const QString id = p.tracks.first().id;
    const QString original = *p.tracks.first().denoisedFromFileName;
    document.updateProject(undoStack, [&](PodProject& project) {
        for (Track& t : project.tracks) {
            if (t.id == id) {
                t.fileName = original;
                t.denoisedFromFileName.reset();
                break;
            }
        }
    });
}

bool hasDenoisedTrack(const QuiltraDocument& document)
{
    const PodProject& p = document.project();
    return !p.tracks.isEmpty() && p.tracks.first().denoisedFromFileName.has_value();
}

QFuture<StoredAudio> storeConvertedAudio(QuiltraDocument& document, const QString& primaryAudioPath,
    const QString& sourcePath, const QString& tempPrefix, const QString& preferredName,
    const QString& documentPath)
{
    QString name = fittingFileName(preferredName);
    auto temp
        = std::make_shared<TemporaryFile>(AppPaths::tempFile(tempPrefix, QStringLiteral(".wav")));
    QPointer<QuiltraDocument> doc(&document);

    // The promise form hands the QuiltraError on as itself, not wrapped.
    return QtConcurrent::run([=](QPromise<double>& promise) {
        try {
            // The primary file is opened just for its sample rate, which is passed on as the rate
            // for the conversion.
            const double rate = AudioFileReader(primaryAudioPath).sampleRate();
            promise.addResult(convertAudioFileToWAV(sourcePath, temp->path, rate));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    })
        .then(&document,
            [=](double seconds) {
                // The inner continuation holds temp too, so the file is not removed before the
                // document has finished storing it. unwrap then turns the nested future into a
                // plain one.
                return doc->addAudioFile(temp->path, name, documentPath)
                    .then([seconds, temp](const QString& stored) {
                        return StoredAudio { stored, seconds };
                    });
            })
        .unwrap();
}

} // namespace documentaudio
