/*
 * Backs the test capture devices with raw files: sox synthesizes the sound, and environment
 * variables tell the ALSA configuration which file to play.
 */
#include "support/AudioDeviceFixtures.h"

#include "support/MediaFixtures.h"

#include <QFile>
#include <QStringList>

namespace fixtures {

void useTestAudioDevices(const QString& rawFile)
{
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(QStringLiteral(QUILTRA_TEST_ALSA_CONFIG)));
    qputenv("STUDIO_MIC4_FILE", QFile::encodeName(rawFile));
}

void setTestCaptureFile(const TestCaptureDevice& device, const QString& rawFile)
{
    qputenv(device.fileVariable, QFile::encodeName(rawFile));
}

bool feedTestCaptureDevice(const TestCaptureDevice& device, const QString& rawFile, double seconds)
{
    // Generating first means that a failed sox run leaves the device's variable at its previous
    // value.
    if (!multichannelRaw(rawFile, seconds, device.channels, device.sampleRate))
        return false;
    setTestCaptureFile(device, rawFile);
    return true;
}

bool multichannelRaw(const QString& path, double seconds, int channels, int sampleRate)
{
    // -n gives sox no input file; the format options before path describe the output, since raw
    // data has no header to carry them.
    QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(sampleRate),
                     QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                     QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"),
                     QStringLiteral("-t"), QStringLiteral("raw"), path, QStringLiteral("synth"),
                     QString::number(seconds)};
    // Four channels give sines of 300, 500, 700 and 900 Hz.
    for (int c = 0; c < channels; ++c)
        args << QStringLiteral("sine") << QString::number(300 + 200 * c);
    args << QStringLiteral("vol") << QStringLiteral("0.5");
    return run(QStringLiteral("sox"), args);
}

} // namespace fixtures
