#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Where one camera's pictures come from: a libavdevice input (format, address,
// options), plus the switches the test source uses to act out failures.
struct CameraSource {
    QByteArray format; // "v4l2" or "lavfi"
    QByteArray url;
    QList<QPair<QByteArray, QByteArray>> options;
    // Set from another thread when the device goes away; the reader ends the movie.
    std::shared_ptr<std::atomic<bool>> unplugged = std::make_shared<std::atomic<bool>>(false);
    // Test source only: a stop request is never acted on, so the movie never finishes
    // while the capture runs.
    bool ignoresStop = false;
    // Test source only: closing a movie takes this long, like a device that stalls.
    int closeDelayMs = 0;
};

class CameraReader;

// One opened camera: reads its frames on a thread of its own while running, writes a
// video-only movie while recording (MJPEG copied, anything else encoded with x264) in
// fragments of at most a second, so a killed program leaves a playable movie,
// and keeps the latest preview picture in a mailbox for the main thread. Owned and
// commanded from the main thread; the callbacks arrive on the reader thread.
class CameraCapture final
{
public:
    struct RecordingCallbacks {
        // The wall time of the first frame written to the file.
        std::function<void(const QDateTime& startedAt)> started;
        // The file is closed; error is empty on success. The file may exist with an error
        // (a movie cut short by an unplug).
        std::function<void(const QString& path, const QString& error)> finished;
    };

    // Opens the device. Throws QuiltraError: code 31 when it has no video to capture,
    // 32 when the bus cannot carry it beside the cameras already running, otherwise the
    // device's own message.
    explicit CameraCapture(CameraSource source);
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // Starts and stops reading frames; stop() blocks until the reader has ended (and a
    // running movie is finished), so it belongs on a worker thread.
    void start();
    void stop();
    bool isRunning() const;

    // Starts a movie at path, carrying rotationDegrees (clockwise) as its display
    // matrix. False when a movie is already being written.
    bool startRecording(const QString& path, int rotationDegrees, RecordingCallbacks callbacks);
    // Paused frames are dropped and later timestamps move up to close the gap.
    void pauseRecording();
    void resumeRecording();
    // Asks the reader to finish the movie; `finished` follows on the reader thread.
    void stopRecording();

    // The newest preview picture since the last call, or a null image; the reader makes
    // the next one only after this one is taken.
    QImage takePreviewFrame();

private:
    std::unique_ptr<CameraReader> m_reader;
};
