/*
 * Reads the source in chunks and writes them to a temporary file, either directly when the rates
 * agree or through a sample rate converter. The order at the end is fixed: drain the converter,
 * close the writer, commit the temporary file, then open the result to measure it. An exception on
 * the way leaves before the commit.
 */
#include "audio/AudioConversion.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr qint64 kChunk = 65536;

QuiltraError conversionError(const QString& description)
{
    return QuiltraError(10, description);
}

} // namespace

double convertAudioFileToWAV(const QString& source, const QString& destination,
                             double sampleRate)
{
    AudioFileReader reader(source);
    // Written as a negated test so that NaN is refused along with zero and negative rates.
    // Fractional rates such as 44100.5 are refused too.
    if (!(sampleRate > 0) || std::fabs(sampleRate - std::round(sampleRate)) > 1e-9)
        throw conversionError(QStringLiteral("コンバーターを初期化できません"));
    const int out = std::min(reader.channelCount(), 2);

    {
        PendingFile partial(destination, QStringLiteral(".convert-"));
        AudioFileWriter writer(partial.path(), AudioFileFormat::wav24(sampleRate, out));
        std::unique_ptr<AudioBuffer> input;
        try {
            // Sized for the source's full channel count, though at most two channels are written.
            input = std::make_unique<AudioBuffer>(reader.channelCount(), kChunk,
                                                  reader.sampleRate());
        } catch (const std::bad_alloc&) {
            throw conversionError(QStringLiteral("バッファを確保できません"));
        }

        if (reader.sampleRate() == sampleRate) {
            // Same rate: frames go straight across (only the first two channels).
            while (true) {
                const qint64 n = reader.read(*input, kChunk);
                if (n == 0)
                    break;
                writer.write(input->channels(), n);
            }
        } else {
            std::unique_ptr<SampleRateConverter> converter;
            std::unique_ptr<AudioBuffer> output;
            try {
                converter = std::make_unique<SampleRateConverter>(reader.sampleRate(),
                                                                  sampleRate, out);
                // Room for one converted chunk plus 1024 spare frames: a ratio of 1.5 gives 98304
                // + 1024 = 99328.
                const qint64 capacity =
                    qint64(std::ceil(double(kChunk) * converter->ratio())) + 1024;
                output = std::make_unique<AudioBuffer>(out, capacity, sampleRate);
            } catch (const std::bad_alloc&) {
                throw conversionError(QStringLiteral("コンバーターを初期化できません"));
            }
            while (true) {
                const qint64 n = reader.read(*input, kChunk);
                if (n == 0)
                    break;
                qint64 offset = 0;
                // The converter may take just part of what it is offered, so the chunk is offered
                // again from offset until it is used up.
                while (offset < n) {
                    // For mono, min(1, 0) points both entries at channel 0, so a channel that does
                    // not exist is never asked for.
                    const float* in[2] = {input->channel(0) + offset,
                                          input->channel(std::min(1, out - 1)) + offset};
                    const auto r = converter->process(in, n - offset, output->channels(),
                                                      output->frameCapacity());
                    writer.write(output->channels(), r.produced);
                    offset += r.consumed;
                    // With nothing taken and nothing given, offset would stand still and the loop
                    // would never end.
                    if (r.consumed == 0 && r.produced == 0)
                        throw conversionError(QStringLiteral("変換に失敗しました"));
                }
            }
            // After the last input the converter can still hold frames; without this the end of
            // the sound would be cut off.
            while (true) {
                const qint64 n = converter->drain(output->channels(), output->frameCapacity());
                if (n == 0)
                    break;
                writer.write(output->channels(), n);
            }
        }
        // Closed before the commit, so the file is finished when it takes the destination's name.
        writer.close();
        partial.commit();
    }
    AudioFileReader written(destination);
    // Counted from the file as written: 96000 frames at 48000 are 2 seconds.
    return double(written.frameCount()) / sampleRate;
}
