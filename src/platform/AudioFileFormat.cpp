#include "platform/AudioFileFormat.h"

AudioFileFormat AudioFileFormat::wav24(double sampleRate, int channelCount)
{
    return {Container::Wav, Encoding::Pcm24, sampleRate, channelCount, 0};
}

AudioFileFormat AudioFileFormat::wav16(double sampleRate, int channelCount)
{
    return {Container::Wav, Encoding::Pcm16, sampleRate, channelCount, 0};
}

AudioFileFormat AudioFileFormat::wavFloat(double sampleRate, int channelCount)
{
    return { Container::Wav, Encoding::Float32, sampleRate, channelCount, 0 };
}

AudioFileFormat AudioFileFormat::m4aAac(double sampleRate, int channelCount, int bitRate)
{
    return {Container::M4a, Encoding::Aac, sampleRate, channelCount, bitRate};
}

bool AudioFileFormat::isPcm() const
{
    switch (encoding) {
    case Encoding::Pcm16:
    case Encoding::Pcm24:
    case Encoding::Pcm32:
    case Encoding::Float32:
    case Encoding::Float64:
        return true;
    case Encoding::Aac:
    case Encoding::Other:
        return false;
    }
    return false;
}

bool AudioFileFormat::isWritable() const
{
    if (sampleRate <= 0 || channelCount < 1)
        return false;
    switch (container) {
    case Container::Wav:
    case Container::Aiff:
    case Container::Caf:
        return isPcm();
    case Container::M4a:
        return encoding == Encoding::Aac;
    case Container::Other:
        return false;
    }
    return false;
}
