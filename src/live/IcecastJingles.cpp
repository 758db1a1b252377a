// The jingles of IcecastStreamer: decoding sound files for the broadcast mix and
// fetching the slot's opening jingle.

#include "live/BroadcastGraph.h"
#include "live/IcecastStreamer.h"

#include "hosting/HostingTransport.h"

#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/FutureSteps.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace
{

// The address's extension when it is a plain short word, else "mp3": it ends up in a
// file name of ours.
QString jingleExtension(const QUrl& url)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const QString suffix = QFileInfo(url.path()).suffix();
    return plain.match(suffix).hasMatch() ? suffix : QStringLiteral("mp3");
}

std::vector<float> toMono(const AudioBuffer& buffer)
{
    std::vector<float> mono(size_t(buffer.frameLength()), 0.0f);
    const float scale = 1.0f / float(buffer.channelCount());
    for (int c = 0; c < buffer.channelCount(); ++c) {
        const float* channel = buffer.channel(c);
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] += channel[i] * scale;
    }
    return mono;
}

std::vector<float> resample(const std::vector<float>& input, double from, double to)
{
    SampleRateConverter converter(from, to, 1);
    std::vector<float> output(size_t(double(input.size()) * to / from) + 4096);
    const float* in = input.data();
    float* out = output.data();
    const SampleRateConverter::Result result
        = converter.process(&in, qint64(input.size()), &out, qint64(output.size()));
    qint64 produced = result.produced;
    while (true) {
        float* tail = output.data() + produced;
        const qint64 n = converter.drain(&tail, qint64(output.size()) - produced);
        if (n <= 0)
            break;
        produced += n;
    }
    output.resize(size_t(produced));
    return output;
}

} // namespace

std::shared_ptr<const std::vector<float>> IcecastStreamer::loadJingleBuffer(
    const QString& filePath, double sampleRate)
{
    try {
        AudioFileReader reader(filePath);
        const qint64 frames = reader.frameCount();
        if (frames <= 0 || frames > std::numeric_limits<qint32>::max())
            return nullptr;
        AudioBuffer buffer(reader.channelCount(), frames, reader.sampleRate());
        reader.read(buffer, frames);
        std::vector<float> mono = toMono(buffer);
        if (reader.sampleRate() != sampleRate)
            mono = resample(mono, reader.sampleRate(), sampleRate);
        if (mono.empty())
            return nullptr;
        return std::make_shared<const std::vector<float>>(std::move(mono));
    } catch (const QuiltraError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void IcecastStreamer::playJingle(const QString& filePath)
{
    if (m_state.kind != State::Kind::live || !m_jingleRate || !m_graph)
        return;
    std::shared_ptr<const std::vector<float>> samples = m_jingleBuffers.value(filePath);
    if (!samples) {
        samples = loadJingleBuffer(filePath, *m_jingleRate);
        if (!samples)
            return;
        m_jingleBuffers.insert(filePath, samples);
    }
    m_graph->schedule(samples);
}

QFuture<void> IcecastStreamer::playOpeningJingle(const QString& address)
{
    namespace transport = HostingAPI::transport;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !transport::isAllowedScheme(url))
        return futuresteps::ready();
    QString destination;
    try {
        destination = AppPaths::tempFile(QStringLiteral("openingjingle-"), jingleExtension(url));
    } catch (const QuiltraError&) {
        return futuresteps::ready();
    }
    const QString partial = destination + QStringLiteral(".part");
    transport::Outgoing out;
    out.request = transport::newRequest(url);
    out.downloadFilePath = partial;
    out.maxDownloadBytes = kMaxJingleBytes;
    out.allowRedirect = [](const QUrl& hop) { return transport::isAllowedScheme(hop); };
    auto promise = futuresteps::startPromise<void>();
    futuresteps::whenDone(this, transport::send(std::move(out)),
        [this, promise, partial, destination](QFuture<transport::Incoming> done) {
            const bool ok = !futuresteps::failureOf(done) && done.result().isHttp
                && done.result().status >= 200 && done.result().status <= 299;
            if (ok) {
                QFile::remove(destination);
                if (QFile::rename(partial, destination))
                    playJingle(destination);
            }
            QFile::remove(partial);
            promise->finish();
        });
    return promise->future();
}
