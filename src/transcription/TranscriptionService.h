#pragma once

#include "model/TranscriptBlock.h"
#include "model/WordTimestamp.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Turns a recording, or a range of one, into timed blocks with the on-device
// recogniser. One per editor window, on the main thread; its published state
// (status, busy flag, streaming text) changes only there, the work runs on the
// shared thread pool. File and range transcriptions exclude each other.
class TranscriptionService final : public QObject {
    Q_OBJECT
public:
    // One final recognition result, timed from the start of the analysed file.
    struct NativeSegment {
        double start = 0;
        double end = 0;
        QString text;
        QList<WordTimestamp> words;
    };
    using UpdateHandler = std::function<void(const QString&)>;

    explicit TranscriptionService(QObject* parent = nullptr);
    ~TranscriptionService() override;

    const QString& statusText() const { return m_statusText; }
    bool isWorking() const { return m_isWorking; }
    std::optional<double> progress() const { return m_progress; }
    const QString& streamingText() const { return m_streamingText; }

    // The pipeline's cloud route drives the same busy flag and status line.
    void setWorking(bool working);
    void setStatusText(const QString& text);

    // The blocks of the whole file, sorted, padded, with silence blocks filling the
    // gaps. Fails with TranscriptionError (busy at once, nothing changed) or the
    // error of the media or the recogniser.
    QFuture<QList<TranscriptBlock>> transcribeFile(const QString& path, const QString& language);
    // Speech blocks of [start, end] in the file's own time; not padded or filled.
    QFuture<QList<TranscriptBlock>> transcribeRange(const QString& path, double start, double end,
                                                    const QString& language);

    // Building blocks, callable from any thread.
    static QString resolveLocale(const QString& language);
    static QList<NativeSegment> analyzeFile(const QString& path, const QString& language,
                                            const UpdateHandler& onUpdate,
                                            const std::atomic_bool* cancel = nullptr);
    static QList<TranscriptBlock> blocksFromSegments(const QList<NativeSegment>& segments);
    static QList<TranscriptBlock> rangeBlocksFromSegments(const QList<NativeSegment>& segments,
                                                          double rangeStart, double rangeEnd);
    // Pads, sorts and fills blocks over a file of the given duration (infinite when unknown).
    static QList<TranscriptBlock> shapeBlocks(QList<TranscriptBlock> blocks, double duration);
    // Rounds half away from zero to one decimal, as the usage events report seconds.
    static double roundToTenth(double seconds);

    // Decodes the first audio track of any media file into a temporary 16 kHz mono
    // float WAV ("stt-<UUID>.wav"), raised towards full scale. The caller deletes it.
    static QString prepareSpeechAudio(const QString& path);
    // Copies [start, end] of an audio file into a temporary "range-<UUID>.caf".
    static QString exportRange(const QString& path, double start, double end);

    // Back to idle: the busy flag cleared, the status line emptied.
    void finishWork();

Q_SIGNALS:
    void statusTextChanged();
    void isWorkingChanged();
    void progressChanged();
    void streamingTextChanged();

private:
    bool begin(const QString& status);
    void setStreamingText(const QString& text);
    void setProgress(std::optional<double> progress);

    QString m_statusText;
    bool m_isWorking = false;
    std::optional<double> m_progress;
    QString m_streamingText;
    // Set when the window goes away, so running work stops early.
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);
};
