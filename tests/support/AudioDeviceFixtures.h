#pragma once

#include <QString>

// Sound devices for tests without a sound card (ALSA configuration in alsa/):
// a null playback device "studio_null", a playback-only device "studio_out", a
// four-channel capture device "studio_mic4" (also the default input) and 2-, 12-
// and 16-channel ones, each playing a raw file.
namespace fixtures {

inline const QString kTestCaptureDevice = QStringLiteral("studio_mic4");
inline const QString kTestPlaybackDevice = QStringLiteral("studio_null");
inline const QString kTestPlaybackOnlyDevice = QStringLiteral("studio_out");
constexpr int kTestCaptureChannels = 4;

// One capture device of the test configuration.
struct TestCaptureDevice {
    QString name;
    int channels = 0;
    int sampleRate = 48000;
    const char* fileVariable = nullptr; // names the raw file it plays
};
inline const TestCaptureDevice kTestMic2 { QStringLiteral("studio_mic2"), 2, 44100,
    "STUDIO_MIC2_FILE" };
inline const TestCaptureDevice kTestMic4 { QStringLiteral("studio_mic4"), 4, 48000,
    "STUDIO_MIC4_FILE" };
inline const TestCaptureDevice kTestMic12 { QStringLiteral("studio_mic12"), 12, 48000,
    "STUDIO_MIC12_FILE" };
inline const TestCaptureDevice kTestMic16 { QStringLiteral("studio_mic16"), 16, 48000,
    "STUDIO_MIC16_FILE" };

// Points ALSA at the test configuration and the capture device at rawFile.
// Call before the first use of PortAudio in the process.
void useTestAudioDevices(const QString& rawFile);
// Makes device play rawFile from its next opening on.
void setTestCaptureFile(const TestCaptureDevice& device, const QString& rawFile);
// Makes seconds of multichannelRaw() audio for device and points it there.
bool feedTestCaptureDevice(const TestCaptureDevice& device, const QString& rawFile, double seconds);

// Raw S16_LE interleaved audio for the capture device: channel c is a sine of
// 300 + 200·c Hz at half scale, so every channel can be told apart.
bool multichannelRaw(const QString& path, double seconds, int channels = kTestCaptureChannels,
                     int sampleRate = 48000);

} // namespace fixtures
