// Records a take into the take folder and never stops, waiting to be killed. The
// first argument picks the take: "wav2" (two channels), "wav16" (sixteen), "rf64" (a
// main file written as RF64 from the first byte, as one past the 4 GiB switch is),
// "m4a" (compressed, with its safety backup) or "camera" (four channels and a movie
// of the test camera "a"). The take runs at the wall clock's pace; every quarter
// second it says on stdout how many seconds the files were given ("audio 2.25"), and
// "camera" once the movie has its first frame. The environment (ALSA configuration,
// XDG folders, test cameras) comes from the test that runs it.
#include "audio/InputDevices.h"
#include "platform/CameraCapture.h"
#include "platform/CameraDevices.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingSettings.h"
#include "recording/TakePlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A main file in RF64 form from the start; past 4 GiB the program's own writer makes
// the same header. Refreshed like the program's.
class Rf64Writer final : public TakeFileWriter
{
public:
    Rf64Writer(const QString& path, const AudioFileFormat& format)
        : m_channels(format.channelCount)
    {
        SF_INFO info {};
        info.samplerate = int(format.sampleRate);
        info.channels = format.channelCount;
        info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_24;
        m_file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        if (!m_file)
            throw QuiltraError(1, QStringLiteral("RF64 を作成できません"));
    }
    ~Rf64Writer() override { close(); }
    void write(const float* const* channels, qint64 frames) override
    {
        m_interleaved.resize(size_t(frames) * size_t(m_channels));
        for (qint64 i = 0; i < frames; ++i)
            for (int c = 0; c < m_channels; ++c)
                m_interleaved[size_t(i * m_channels + c)] = channels[c][i];
        sf_writef_float(m_file, m_interleaved.data(), frames);
    }
    void updateHeader() override { sf_command(m_file, SFC_UPDATE_HEADER_NOW, nullptr, 0); }
    void close() override
    {
        if (m_file)
            sf_close(m_file);
        m_file = nullptr;
    }

private:
    SNDFILE* m_file = nullptr;
    int m_channels = 0;
    std::vector<float> m_interleaved;
};

std::optional<quint32> deviceNamed(const QString& name)
{
    for (const AudioInputDevice& d : listInputDevices())
        if (d.name.contains(name))
            return d.id;
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("wav2");
    Defaults defaults;
    defaults.setString(recordingsettings::kChannelModeKey, QStringLiteral("all"));
    defaults.setBool(recordingsettings::kCompressedKey, kind == QLatin1String("m4a"));
    RecordingEngine engine(defaults);
    engine.refreshDevices();
    try {
        if (kind == QLatin1String("wav2") || kind == QLatin1String("m4a"))
            engine.setInputDevice(deviceNamed(QStringLiteral("studio_mic2")).value_or(0));
        else if (kind == QLatin1String("wav16"))
            engine.setInputDevice(deviceNamed(QStringLiteral("studio_mic16")).value_or(0));
    } catch (const QuiltraError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (kind == QLatin1String("rf64")) {
        const TakeFileWriter::Factory files = TakeFileWriter::fileFactory();
        engine.setWriterFactory(
            [files](const QString& path,
                const AudioFileFormat& format) -> std::unique_ptr<TakeFileWriter> {
                if (path.endsWith(QLatin1String(".safety.wav")))
                    return files(path, format);
                return std::make_unique<Rf64Writer>(path, format);
            });
    }

    const double started = steadySeconds();
    auto nextReport = std::make_shared<double>(0.25);
    engine.setOnRecordingBuffer(
        [started, nextReport](const float* const*, int, qsizetype, double time) {
            // Paced like a real device: the test device itself has no clock.
            const double due = started + time;
            while (steadySeconds() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (time >= *nextReport) {
                *nextReport = time + 0.25;
                char line[64];
                std::snprintf(line, sizeof line, "audio %.3f", time);
                say(line);
            }
        });

    const QString folder = TakePlan::takeFolder();
    std::unique_ptr<CameraDevices> cameras;
    std::shared_ptr<CameraCapture> camera;
    try {
        engine.start(folder, QStringLiteral("rec-crash.m4a"));
        if (kind == QLatin1String("camera")) {
            cameras = std::make_unique<CameraDevices>();
            camera = cameras->open(QStringLiteral("a"));
            camera->start();
            CameraCapture::RecordingCallbacks callbacks;
            callbacks.started = [](const QDateTime&) { say("camera"); };
            camera->startRecording(
                QDir(folder).filePath(QStringLiteral("rec-crash.camera-A.mov")), 0, callbacks);
        }
    } catch (const QuiltraError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return app.exec();
}
